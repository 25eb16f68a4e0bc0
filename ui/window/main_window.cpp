#include "ui/window/main_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWindow>

#include "model/run_driver.h"
#include "model/scenario.h"
#include "ui/drawing/font_substitutes.h"
#include "ui/window/icons.h"

namespace groupsim::ui {
namespace {

// The desktop's system colours as a standard light theme shows them.
constexpr Colour clWindow = 0xFFFFFF;
constexpr Colour clWindowText = 0x000000;
constexpr Colour clHighlightText = 0xFFFFFF;
constexpr Colour clScrollBar = 0xC8C8C8;

constexpr QSize ClientSize{784, 756};
constexpr QRect MapBoxDesign{38, 54, 440, 440};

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

MainWindow::MainWindow(std::optional<uint32_t> fixedSeed)
    : world_(std::make_unique<World>()), random_(fixedSeed), map_(*world_), chart_(*world_) {
    RegisterFontSubstitutes();
    setWindowTitle("groupsim");
    setWindowIcon(WindowIcon());
    setFixedSize(ClientSize);
    CreateControls();
    ShowNewWorld();
}

MainWindow::~MainWindow() = default;

void MainWindow::CreateControls() {
    titleLabel_ = new QLabel("Demo Ver.1  2025.04.15", this);
    titleLabel_->setGeometry(507, 35, 213, 27);
    // Arial Black is a heavy face: its stand-in is asked for at the heaviest weight.
    QFont title = PixelFont("Arial Black", 16);
    title.setWeight(QFont::Black);
    titleLabel_->setFont(title);
    SetTextColour(titleLabel_, clWindowText);
    SetBackground(titleLabel_, clHighlightText);

    mapBox_ = new PaintBox(this, map_.Image(), ToColor(clBlack));
    mapBox_->setGeometry(MapBoxDesign);
    mapBox_->setFont(PixelFont("Arial Black", 11));
    // Only the system's paints set up a new world; Qt paints on other
    // occasions too (an update, a style's repaint on activation).
    mapBox_->OnPaint = [this] {
        if (handlingExposure_) ShowNewWorld();
    };

    roundLabel_ = CreateLabel(this, "Round", {614, 86, 48, 16});
    roundBox_ = CreateEdit(this, {698, 80, 40, 21});
    positionLabel_ = CreateLabel(this, "Iteration", {614, 116, 66, 16});
    positionBox_ = CreateEdit(this, {698, 112, 40, 21});

    chartBox_ = new PaintBox(this, chart_.Image(), ToColor(clWhite));
    chartBox_->setGeometry(486, 142, ProcessBoxSize.width(), ProcessBoxSize.height());
    chartBox_->setFont(PixelFont(GothicP, 11));

    runLog_ = new QPlainTextEdit(this);
    runLog_->setGeometry(30, 520, 160, 152);
    runLog_->setFont(PixelFont(GothicP, 13));
    runLog_->setLineWrapMode(QPlainTextEdit::NoWrap);
    runLog_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    runLog_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    panel_ = new QFrame(this);
    panel_->setGeometry(222, 502, 540, 238);
    panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    SetBackground(panel_, clScrollBar);

    conditionGroup_ = CreateRadioGroup(&WorldParams::Condition, {244, 529, 125, 132}, 1, clCream);
    conditionGroup_->setFont(PixelFont(Gothic, 13, true));
    playModeGroup_ = CreateRadioGroup(&WorldParams::PlayMode, {369, 529, 133, 60}, 1, clMedGray);
    thresholdGroup_ = CreateRadioGroup(&WorldParams::ThresholdItem, {369, 597, 125, 63}, 2, clMedGray);
    distanceParGroup_ = CreateRadioGroup(&WorldParams::DistancePar, {510, 532, 156, 63}, 2, clMedGray);
    impactGroup_ = CreateRadioGroup(&WorldParams::ImpactDist, {510, 603, 156, 63}, 2, clMedGray);
    searchDistGroup_ = CreateRadioGroup(&WorldParams::SearchDist, {345, 685, 139, 4}, 2, clCream);

    startButton_ = CreateButton(this, "Start", CheckMarkIcon(), {674, 600, 72, 24});
    endButton_ = CreateButton(this, "End", OpenDoorIcon(), {674, 632, 72, 24});
    endButton_->setDefault(true);
    connect(startButton_, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(endButton_, &QPushButton::clicked, this, [this] { OnEnd(); });
}

RadioGroup* MainWindow::CreateRadioGroup(int WorldParams::*field, QRect geometry, int columns,
                                         Colour colour) {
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

WorldParams MainWindow::Params() const {
    WorldParams params;
    params.Condition = conditionGroup_->ItemIndex();
    params.PlayMode = playModeGroup_->ItemIndex();
    params.ThresholdItem = thresholdGroup_->ItemIndex();
    params.DistancePar = distanceParGroup_->ItemIndex();
    params.ImpactDist = impactGroup_->ItemIndex();
    params.SearchDist = searchDistGroup_->ItemIndex();
    return params;
}

// Runs at creation and whenever the system asks the map to repaint: every
// such paint shows a new world and an empty chart. It draws into the
// images only; the paint in progress shows the map, the chart follows.
void MainWindow::ShowNewWorld() {
    mapBox_->resize(MapWidth, MapHeight);
    Canvas& canvas = map_.MapCanvas();
    canvas.SetBrushColour(clBlack);
    canvas.Rectangle(0, 0, OuterSize().width(), OuterSize().height());
    canvas.SetPenColour(clWindow);
    SetUpWorld(*world_, Params(), random_);
    map_.ClearMap(OuterSize());
    map_.DrawMap();
    chart_.DrawFrame(OuterSize());
    chartBox_->update();
}

void MainWindow::OnStart() {
    // Before the window is on the screen a run would draw nothing, and the
    // first paint would replace its world.
    if (!windowHandle() || !windowHandle()->isExposed()) return;
    const WorldParams params = Params();
    RunDriver(*world_, params, random_, *this).Run();
}

void MainWindow::OnEnd() { close(); }

// Enter presses End, unless a button (which presses itself) or the memo
// (which takes it as a new line) has the focus: those never pass it on.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        endButton_->click();
    else
        QWidget::keyPressEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    windowHandle()->removeEventFilter(this);
    windowHandle()->installEventFilter(this);
}

// An exposure is the system asking for paints; Qt paints the exposed
// widgets while it handles the event, so the paints that happen inside it
// are exactly the system's.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != windowHandle() || event->type() != QEvent::Expose)
        return QWidget::eventFilter(watched, event);
    handlingExposure_ = true;
    static_cast<QObject*>(windowHandle())->event(event);
    handlingExposure_ = false;
    return true;
}

void MainWindow::DrawCell(int X, int Y) {
    map_.DrawCell(X, Y);
    mapBox_->ShowNow(map_.CellRect(X, Y));
}

void MainWindow::ClearMap() {
    map_.ClearMap(OuterSize());
    mapBox_->ShowNow();
}

void MainWindow::DrawMap() {
    map_.DrawMap();
    mapBox_->ShowNow();
}

void MainWindow::DrawChartFrame() {
    chart_.DrawFrame(OuterSize());
    chartBox_->ShowNow();
}

void MainWindow::DrawChartRound(int round) {
    chart_.DrawRound(round);
    chartBox_->ShowNow();
}

void MainWindow::ShowRound(int n) {
    roundBox_->setText(QString::number(n));
    roundBox_->repaint();
}

void MainWindow::ShowPosition(int n) {
    positionBox_->setText(QString::number(n));
    positionBox_->repaint();
}

void MainWindow::AppendLog(std::string_view text) {
    runLog_->appendPlainText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    QScrollBar* scroll = runLog_->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    runLog_->viewport()->repaint();
    scroll->repaint();
}

}  // namespace groupsim::ui
