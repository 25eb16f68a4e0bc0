#include "main_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWindow>

#include "font_substitutes.h"
#include "icons.h"
#include "run_driver.h"
#include "scenario.h"

namespace groupsim::ui {
namespace {

// The desktop's system colours as a standard light theme shows them.
constexpr Colour clWindow = 0xFFFFFF;
constexpr Colour clWindowText = 0x000000;
constexpr Colour clHighlightText = 0xFFFFFF;
constexpr Colour clScrollBar = 0xC8C8C8;

constexpr QSize ClientSize{784, 756};
constexpr QRect MapBoxDesign{38, 54, 440, 440};
constexpr int CellSize = 8;

const char* const GothicP = "ＭＳ Ｐゴシック";
const char* const Gothic = "ＭＳ ゴシック";

QColor ToColor(Colour colour) { return QColor::fromRgb(ToRgb(colour)); }

QFont PixelFont(const char* family, int pixels, bool bold = false) {
    QFont font(QString::fromUtf8(family));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void SetTextColour(QWidget* widget, Colour colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ToColor(colour));
    palette.setColor(QPalette::ButtonText, ToColor(colour));
    widget->setPalette(palette);
}

void SetBackground(QWidget* widget, Colour colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ToColor(colour));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QLabel* CreateLabel(QWidget* parent, const char* text, QRect geometry) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(PixelFont("Georgia", 13, true));
    SetTextColour(label, clBlack);
    return label;
}

QLineEdit* CreateEdit(QWidget* parent, QRect geometry) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(geometry);
    // The box paints all of itself, so a repaint need not paint the window behind it first.
    edit->setAttribute(Qt::WA_OpaquePaintEvent);
    edit->setFont(PixelFont(GothicP, 13));
    return edit;
}

QPushButton* CreateButton(QWidget* parent, const char* caption, const QIcon& picture, QRect geometry) {
    auto* button = new QPushButton(picture, QString::fromUtf8(caption), parent);
    button->setGeometry(geometry);
    button->setIconSize({18, 18});
    button->setFont(PixelFont(Gothic, 13, true));
    SetTextColour(button, clBlack);
    // Enter on a focused button presses that button.
    button->setAutoDefault(true);
    return button;
}

}  // namespace

TForm1::TForm1(std::optional<uint32_t> fixedSeed)
    : world_(std::make_unique<World>()), random_(fixedSeed), map_(*world_), chart_(*world_) {
    RegisterFontSubstitutes();
    setWindowTitle("groupsim");
    setWindowIcon(WindowIcon());
    setFixedSize(ClientSize);
    CreateControls();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
    StaticText2 = new QLabel("Demo Ver.1  2025.04.15", this);
    StaticText2->setGeometry(507, 35, 213, 27);
    // Arial Black is a heavy face: its stand-in is asked for at the heaviest weight.
    QFont title = PixelFont("Arial Black", 16);
    title.setWeight(QFont::Black);
    StaticText2->setFont(title);
    SetTextColour(StaticText2, clWindowText);
    SetBackground(StaticText2, clHighlightText);

    MapBox = new PaintBox(this, map_.Image(), ToColor(clBlack));
    MapBox->setGeometry(MapBoxDesign);
    MapBox->setFont(PixelFont("Arial Black", 11));
    // Only the system's paints set up a new world; Qt paints on other
    // occasions too (an update, a style's repaint on activation).
    MapBox->OnPaint = [this] {
        if (handlingExposure_) PaintB1();
    };

    Label2 = CreateLabel(this, "Round", {614, 86, 48, 16});
    Edit1 = CreateEdit(this, {698, 80, 40, 21});
    Label3 = CreateLabel(this, "Iteration", {614, 116, 66, 16});
    Edit2 = CreateEdit(this, {698, 112, 40, 21});

    ProcessBox = new PaintBox(this, chart_.Image(), ToColor(clWhite));
    ProcessBox->setGeometry(486, 142, ProcessBoxSize.width(), ProcessBoxSize.height());
    ProcessBox->setFont(PixelFont(GothicP, 11));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(30, 520, 160, 152);
    Memo1->setFont(PixelFont(GothicP, 13));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(222, 502, 540, 238);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    SetBackground(Panel1, clScrollBar);

    RadioGroup1 = CreateRadioGroup(&WorldParams::Condition, {244, 529, 125, 132}, 1, clCream);
    RadioGroup1->setFont(PixelFont(Gothic, 13, true));
    RadioGroup3 = CreateRadioGroup(&WorldParams::PlayMode, {369, 529, 133, 60}, 1, clMedGray);
    RadioGroup7 = CreateRadioGroup(&WorldParams::ThresholdItem, {369, 597, 125, 63}, 2, clMedGray);
    RadioGroup5 = CreateRadioGroup(&WorldParams::DistancePar, {510, 532, 156, 63}, 2, clMedGray);
    RadioGroup6 = CreateRadioGroup(&WorldParams::ImpactDist, {510, 603, 156, 63}, 2, clMedGray);
    RadioGroup9 = CreateRadioGroup(&WorldParams::SearchDist, {345, 685, 139, 4}, 2, clCream);

    BitBtn1 = CreateButton(this, "Start", CheckMarkIcon(), {674, 600, 72, 24});
    BitBtn2 = CreateButton(this, "End", OpenDoorIcon(), {674, 632, 72, 24});
    BitBtn2->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

RadioGroup* TForm1::CreateRadioGroup(int WorldParams::*field, QRect geometry, int columns, Colour colour) {
    const Selection* selection = nullptr;
    for (const Selection& s : Selections())
        if (s.Field == field) selection = &s;
    auto* group = new RadioGroup(this, selection->Caption, selection->Items, columns);
    group->setGeometry(geometry);
    group->setFont(PixelFont(GothicP, 13, true));
    SetTextColour(group, clNavy);
    group->SetColour(ToColor(colour));
    group->SetItemIndex(WorldParams().*field);
    return group;
}

WorldParams TForm1::Params() const {
    WorldParams params;
    params.Condition = RadioGroup1->ItemIndex();
    params.PlayMode = RadioGroup3->ItemIndex();
    params.ThresholdItem = RadioGroup7->ItemIndex();
    params.DistancePar = RadioGroup5->ItemIndex();
    params.ImpactDist = RadioGroup6->ItemIndex();
    params.SearchDist = RadioGroup9->ItemIndex();
    return params;
}

void TForm1::FormCreate() { PaintB1(); }

// Runs at creation and whenever the system asks the map to repaint: every
// such paint shows a new world and an empty chart. It draws into the
// images only; the paint in progress shows the map, the chart follows.
void TForm1::PaintB1() {
    MapBox->resize(MapWidth, MapHeight);
    Canvas& canvas = map_.MapCanvas();
    canvas.SetBrushColour(clBlack);
    canvas.Rectangle(0, 0, OuterSize().width(), OuterSize().height());
    canvas.SetPenColour(clWindow);
    DefaultValues(*world_, Params(), random_);
    map_.StrategyMap(OuterSize());
    map_.DrawMap();
    chart_.ProcessFrame(OuterSize());
    ProcessBox->update();
}

void TForm1::BitBtn1Click() {
    // Before the window is on the screen a run would draw nothing, and the
    // first paint would replace its world.
    if (!windowHandle() || !windowHandle()->isExposed()) return;
    const WorldParams params = Params();
    RunDriver(*world_, params, random_, *this).Run();
}

void TForm1::BitBtn2Click() { close(); }

// Enter presses End, unless a button (which presses itself) or the memo
// (which takes it as a new line) has the focus: those never pass it on.
void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        BitBtn2->click();
    else
        QWidget::keyPressEvent(event);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    windowHandle()->removeEventFilter(this);
    windowHandle()->installEventFilter(this);
}

// An exposure is the system asking for paints; Qt paints the exposed
// widgets while it handles the event, so the paints that happen inside it
// are exactly the system's.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched != windowHandle() || event->type() != QEvent::Expose)
        return QWidget::eventFilter(watched, event);
    handlingExposure_ = true;
    static_cast<QObject*>(windowHandle())->event(event);
    handlingExposure_ = false;
    return true;
}

void TForm1::DrawCell(int X, int Y) {
    map_.DrawCell(X, Y);
    MapBox->ShowNow({(X - 1) * CellSize, (Y - 1) * CellSize, CellSize, CellSize});
}

void TForm1::StrategyMap() {
    map_.StrategyMap(OuterSize());
    MapBox->ShowNow();
}

void TForm1::DrawMap() {
    map_.DrawMap();
    MapBox->ShowNow();
}

void TForm1::ProcessFrame() {
    chart_.ProcessFrame(OuterSize());
    ProcessBox->ShowNow();
}

void TForm1::DrawProcess(int iRound) {
    chart_.DrawProcess(iRound);
    ProcessBox->ShowNow();
}

void TForm1::ShowRound(int n) {
    Edit1->setText(QString::number(n));
    Edit1->repaint();
}

void TForm1::ShowPosition(int n) {
    Edit2->setText(QString::number(n));
    Edit2->repaint();
}

void TForm1::AppendLog(std::string_view text) {
    Memo1->appendPlainText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    QScrollBar* scroll = Memo1->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    Memo1->viewport()->repaint();
    scroll->repaint();
}

}  // namespace groupsim::ui
