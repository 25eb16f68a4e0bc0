/*
 * Builds the window, turns its settings into a run request and shows either a world not yet run or
 * a LiveRun, whose events come back here to be drawn. A changed setting goes through
 * SettingChanged and newWorldTimer_ to ShowNewWorld, which sets up and draws world_. Start goes
 * through StartRun, which makes the LiveRun and moves the map and the chart over to that run's own
 * world. live_, shownRequest_ and shownSeed_ together describe the run on the screen, and the
 * saves, the status line and the command line are made from them. The map and the chart must leave
 * a run's world before live_ is reset.
 */
#include "ui/window/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <utility>

#include "model/run_driver.h"
#include "model/scenario.h"
#include "runs/files/provenance.h"
#include "runs/options/model_options.h"
#include "runs/options/usage_error.h"
#include "runs/records/run_outputs.h"
#include "ui/drawing/font_substitutes.h"
#include "ui/window/about_model.h"
#include "ui/window/icons.h"
#include "ui/window/run_files.h"

namespace groupsim::ui {
namespace {

// The desktop's system colours as a standard light theme shows them.
constexpr Colour clWindow = 0xFFFFFF;
constexpr Colour clWindowText = 0x000000;
constexpr Colour clHighlightText = 0xFFFFFF;
constexpr Colour clScrollBar = 0xC8C8C8;

// The controls on the panel stand at fixed coordinates within this size, so changing it means
// placing them anew.
constexpr QSize ClientSize{784, 756};  // the panel's
// Includes the 10 pixels left free at the column's left, so the settings themselves get 270.
constexpr int SettingsWidth = 280;
// The monitors above the history chart, right of the settings: narrow
// enough that the whole content and its scroll bar fit 1366 pixels.
constexpr int FiguresWidth = 280;
// The top also sets where the key beside the panel begins, level with the map. ShowNewWorld gives
// the box its final size from MapWidth and MapHeight.
constexpr QRect MapBoxDesign{38, 54, 440, 440};
constexpr int NumberBoxWidth = 40;  // the round's and the position's, for four digits
// A window manager's frame around a window not yet shown, of which only a guess can be made.
constexpr QSize FrameAllowance{8, 40};
// A setting typed in takes effect once the typing has paused this long.
constexpr int TypingPauseMs = 400;
// What the window remembers between sessions, such as the folders last used, is kept under this name.
const char* const RememberedBy = "groupsim";

// Family names outside ASCII: PixelFont reads them as UTF-8, and this source must be stored and
// compiled as such.
const char* const GothicP = "ＭＳ Ｐゴシック";
const char* const Gothic = "ＭＳ ゴシック";

// The size is passed along because a string_view need not end in a null character.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QColor ToColor(Colour colour) { return QColor::fromRgb(ToRgb(colour)); }

// Sizes are in pixels, not points, so that the text keeps its proportion to the fixed geometry
// whatever resolution the screen reports.
QFont PixelFont(const char* family, int pixels, bool bold = false) {
    QFont font(QString::fromUtf8(family));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Labels take their text colour from WindowText and push buttons from ButtonText, so setting both
// lets one helper serve either.
void SetTextColour(QWidget* widget, Colour colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ToColor(colour));
    palette.setColor(QPalette::ButtonText, ToColor(colour));
    widget->setPalette(palette);
}

// Without the automatic fill a child widget lets its parent's background through, and the
// palette's colour would not be seen.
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

// The controls take the request first, and ShowNewWorld comes last because it reads the request
// back from them and draws into what the earlier calls made. In the class, world_ must be declared
// before map_ and chart_, and shownRequest_ before random_, since members are initialised in the
// order of their declaration.
MainWindow::MainWindow(runs::RunRequest request)
    : shownRequest_(std::move(request)),
      world_(std::make_unique<World>()),
      random_(shownRequest_.Seed),
      map_(std::make_unique<MapView>(*world_)),
      chart_(std::make_unique<EvolutionChart>(*world_)) {
    RegisterFontSubstitutes();
    setWindowTitle("groupsim");
    setWindowIcon(WindowIcon());
    CreateControls();
    CreateMenus();
    // The arrow binds tighter than the pointer-to-member operator, so Field() is called first and
    // the member it names is then read from Params.
    for (RadioGroup* group : RadioGroups()) group->SetItemIndex(shownRequest_.Params.*group->Field());
    settings_->Show(shownRequest_);
    ShowScenarioOnThePanel();
    LayOut();
    AddBesideThePanel(monitors_);
    // The stretch of 1 gives the history the height left over in the column; the monitors keep to
    // what they ask for.
    AddBesideThePanel(history_, 1);
    ShowNewWorld();
}

// The menus on top and the status line at the bottom always show; between
// them the panel at its designed size, the key and the settings beside it
// and then the column of further parts (AddBesideThePanel), which scroll on
// a screen too small for them. The window opens as large as they ask,
// within the screen, and may be resized.
void MainWindow::LayOut() {
    auto* inside = new QWidget;
    auto* row = new QHBoxLayout(inside);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The panel does not grow with the window, as its children have fixed places; spare width goes
    // to the parts column, which has the row's only stretch.
    desk_->setFixedSize(ClientSize);
    row->addWidget(desk_, 0, Qt::AlignTop);
    auto* settingsColumn = new QVBoxLayout;
    settingsColumn->setContentsMargins(10, MapBoxDesign.top(), 0, 10);
    settingsColumn->addWidget(key_);
    settingsColumn->addSpacing(10);
    settings_->setFixedWidth(SettingsWidth - 10);
    settingsColumn->addWidget(settings_);
    settingsColumn->addStretch();
    row->addLayout(settingsColumn);
    partsColumn_ = new QVBoxLayout;
    partsColumn_->setContentsMargins(8, 8, 8, 8);
    partsColumn_->addStretch();
    auto* parts = new QWidget;
    parts->setLayout(partsColumn_);
    parts->setMinimumWidth(FiguresWidth);
    parts->setMinimumHeight(ClientSize.height());
    row->addWidget(parts, 1);

    content_ = new QScrollArea(this);
    content_->setWidget(inside);
    // Lets the content fill a window larger than it needs; in a smaller one it keeps its minimum
    // size and is scrolled.
    content_->setWidgetResizable(true);
    content_->setFrameShape(QFrame::NoFrame);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->setMenuBar(menus_);
    window->addWidget(content_, 1);
    statusLine_->setContentsMargins(4, 2, 4, 2);
    // A long message must not widen the window past the screen.
    statusLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    window->addWidget(statusLine_);

    const QSize wanted(inside->sizeHint().width(), menus_->sizeHint().height() + inside->sizeHint().height() +
                                                       statusLine_->sizeHint().height());
    QSize size = wanted;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // An available area of 1366 by 728 leaves room for 1358 by 688. The panel's 756 alone is
        // higher than that, so the content will scroll vertically and the width asked for must
        // include the bar.
        const QSize room = screen->availableGeometry().size() - FrameAllowance;
        // Scroll bars take room from what they scroll.
        const int bar = content_->verticalScrollBar()->sizeHint().width();
        if (wanted.height() > room.height()) size.rwidth() += bar;
        // Tests the width with the vertical bar already added, since that bar can be what makes a
        // horizontal one necessary.
        if (size.width() > room.width()) size.rheight() += bar;
        size = size.boundedTo(room);
    }
    resize(size);
}

// Inserts before the column's last item, the stretch that LayOut puts there to keep the parts at
// the top. LayOut must therefore have run, and parts appear in the order they are added.
void MainWindow::AddBesideThePanel(QWidget* part, int stretch) {
    partsColumn_->insertWidget(partsColumn_->count() - 1, part, stretch);
}

// Gives 1064 by 756 however the window has been resized, and leaves out the parts column. The
// drawing calls for the map and the chart take this size, so a resize does not change what they
// are asked to draw.
QSize MainWindow::OuterSize() { return {ClientSize.width() + SettingsWidth, ClientSize.height()}; }

MainWindow::~MainWindow() = default;

// What is made on desk_ is placed here by coordinates; what is made on the window itself is placed
// later by LayOut. CreateMenus must come after this, as it ends by updating settings_ and
// statusLine_.
void MainWindow::CreateControls() {
    desk_ = new QWidget(this);
    titleLabel_ = new QLabel("Demo Ver.1  2025.04.15", desk_);
    titleLabel_->setGeometry(507, 35, 213, 27);
    // Arial Black is a heavy face: its stand-in is asked for at the heaviest weight.
    QFont title = PixelFont("Arial Black", 16);
    title.setWeight(QFont::Black);
    titleLabel_->setFont(title);
    SetTextColour(titleLabel_, clWindowText);
    SetBackground(titleLabel_, clHighlightText);

    mapBox_ = new PaintBox(desk_, map_->Image(), ToColor(clBlack));
    mapBox_->setGeometry(MapBoxDesign);
    mapBox_->setFont(PixelFont("Arial Black", 11));
    // Only the system's paints set up a new world, and only while no run is
    // shown; Qt paints on other occasions too (an update, a style's repaint
    // on activation).
    mapBox_->OnPaint = [this] {
        if (handlingExposure_ && !RunShown()) ShowNewWorld();
    };

    roundLabel_ = CreateLabel(desk_, "Round", {614, 86, 48, 16});
    roundBox_ = CreateEdit(desk_, {698, 80, 40, 21});
    positionLabel_ = CreateLabel(desk_, "Iteration", {614, 116, 66, 16});
    positionBox_ = CreateEdit(desk_, {698, 112, 40, 21});

    chartBox_ = new PaintBox(desk_, chart_->Image(), ToColor(clWhite));
    chartBox_->setGeometry(486, 142, ProcessBoxSize.width(), ProcessBoxSize.height());
    chartBox_->setFont(PixelFont(GothicP, 11));

    runLog_ = new QPlainTextEdit(desk_);
    runLog_->setGeometry(30, 520, 160, 152);
    runLog_->setFont(PixelFont(GothicP, 13));
    runLog_->setLineWrapMode(QPlainTextEdit::NoWrap);
    runLog_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    runLog_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // Made before the radio groups and buttons that lie over it: siblings stack in the order of
    // their creation, and a frame made later would cover them.
    panel_ = new QFrame(desk_);
    panel_->setGeometry(222, 502, 540, 238);
    panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    SetBackground(panel_, clScrollBar);

    conditionGroup_ = CreateRadioGroup(&WorldParams::Condition, {244, 529, 125, 132}, 1, clCream);
    conditionGroup_->setFont(PixelFont(Gothic, 13, true));
    playModeGroup_ = CreateRadioGroup(&WorldParams::PlayMode, {369, 529, 133, 60}, 1, clMedGray);
    thresholdGroup_ = CreateRadioGroup(&WorldParams::ThresholdItem, {369, 597, 125, 63}, 2, clMedGray);
    distanceParGroup_ = CreateRadioGroup(&WorldParams::DistancePar, {510, 532, 156, 63}, 2, clMedGray);
    impactGroup_ = CreateRadioGroup(&WorldParams::ImpactDist, {510, 603, 156, 63}, 2, clMedGray);
    // At 4 pixels high it cannot show its items. The choice is made in the settings panel and
    // passed on by OnSearchDistChosen, while this group holds the value that Params() reads.
    searchDistGroup_ = CreateRadioGroup(&WorldParams::SearchDist, {345, 685, 139, 4}, 2, clCream);

    startButton_ = CreateButton(desk_, "Start", CheckMarkIcon(), {674, 600, 72, 24});
    endButton_ = CreateButton(desk_, "End", OpenDoorIcon(), {674, 632, 72, 24});
    // Marks End as the default button; in a window that is not a dialog it is keyPressEvent that
    // makes Enter press it.
    endButton_->setDefault(true);
    connect(startButton_, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(endButton_, &QPushButton::clicked, this, [this] { OnEnd(); });

    key_ = new ColourKey(this);
    monitors_ = new Monitors(this);
    history_ = new HistoryChart(this);
    settings_ = new SettingsPanel(this);
    settings_->OnModelChanged = [this](bool typing) { SettingChanged(typing); };
    settings_->OnSearchDistChosen = [this](int item) { searchDistGroup_->SetItemIndex(item); };
    // With no run there is nothing to tell: StartRun reads the speed and the pace from the
    // settings when it makes the next one.
    settings_->OnSpeedChosen = [this](int speed) {
        if (live_) live_->SetSpeed(DisplaySpeed(speed));
    };
    settings_->OnPaceChosen = [this](int level) {
        if (live_) live_->SetPace(level);
    };
    connect(settings_->OpenButton(), &QPushButton::clicked, this, [this] { OpenScenario(); });
    statusLine_ = new QLabel(this);
    statusLine_->setAccessibleName(tr("Status"));
    animationTimer_ = new QTimer(this);
    // The progress of an animation being saved is polled, 20 times a second, while the timer runs
    // from SaveAnimation to EndAnimationSave.
    animationTimer_->setInterval(50);
    connect(animationTimer_, &QTimer::timeout, this, [this] { FollowAnimationSave(); });
    newWorldTimer_ = new QTimer(this);
    newWorldTimer_->setSingleShot(true);
    // SettingChanged clears runStays_ and StartRun sets it, so a run started since the last change
    // is not replaced by a new world.
    connect(newWorldTimer_, &QTimer::timeout, this, [this] {
        if (!runStays_) ShowNewWorld();
    });
    ExplainPanel(*this);
}

void MainWindow::CreateMenus() {
    menus_ = new QMenuBar(this);
    // Keeps the bar inside the window even on a desktop with a menu bar of its own, as LayOut
    // places it there and counts its height.
    menus_->setNativeMenuBar(false);
    QMenu* file = menus_->addMenu(tr("&File"));
    AddAction(file, tr("&Open scenario…"), QKeySequence::Open, &MainWindow::OpenScenario);
    file->addSeparator();
    // The pictures first, then the tables, the world and the animation: by how each is written.
    std::vector<const runs::RunOutput*> saved;
    for (const runs::RunOutput& output : runs::RunOutputs())
        if (output.WrittenBy & runs::ByWindow) saved.push_back(&output);
    // Being stable, the sort keeps the order of RunOutputs() among outputs that are written the
    // same way.
    std::ranges::stable_sort(saved, {}, &runs::RunOutput::Writing);
    for (const runs::RunOutput* output : saved) {
        const QString caption = tr("Save %1 as %2…").arg(Text(output->Label), Text(output->Format.Name));
        const QString filter = tr("%1 (*%2)").arg(Text(output->Format.Files), Text(output->Format.Extension));
        QAction* save = file->addAction(caption);
        // The handler outlives this loop, so it captures a string of its own.
        const std::string option(output->Option);
        connect(save, &QAction::triggered, this,
                [this, option, caption, filter] { SaveAs(option, caption, filter); });
        saveActions_.push_back(save);
        if (output->Kind == runs::RunOutputKind::Animation) saveAnimationAction_ = save;
    }
    // Kept among the save actions so that UpdateRunControls enables it with them, once a run is
    // over.
    saveActions_.push_back(AddAction(file, tr("Co&py command line"),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                                     &MainWindow::CopyCommandLine));
    file->addSeparator();
    AddAction(file, tr("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), &MainWindow::OnEnd);

    QMenu* run = menus_->addMenu(tr("&Run"));
    newWorldAction_ = AddAction(run, tr("&Setup: a new world"), Qt::Key_F2, &MainWindow::ShowNewWorld);
    startAction_ = AddAction(run, tr("&Go / Resume"), Qt::Key_F5, &MainWindow::OnStart);
    goOnceAction_ = AddAction(run, tr("Go &once: one round"), Qt::Key_F7, &MainWindow::GoOnce);
    pauseAction_ = AddAction(run, tr("&Pause"), Qt::Key_F6, &MainWindow::Pause);
    stopAction_ = AddAction(run, tr("St&op"), Qt::Key_Escape, &MainWindow::Stop);
    run->addSeparator();
    // No slot is given, because AddAction can connect only a member without arguments and
    // ChangePace needs to know the direction.
    QAction* faster = AddAction(run, tr("&Faster"), QKeySequence(Qt::CTRL | Qt::Key_Plus), nullptr);
    // Replaces the single shortcut AddAction has set. On many keyboards plus is Shift with the
    // equals key, and the second shortcut works there without Shift.
    faster->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(faster, &QAction::triggered, this, [this] { ChangePace(1); });
    QAction* slower = AddAction(run, tr("S&lower"), QKeySequence(Qt::CTRL | Qt::Key_Minus), nullptr);
    connect(slower, &QAction::triggered, this, [this] { ChangePace(-1); });

    QMenu* view = menus_->addMenu(tr("&View"));
    clearColoursAction_ = view->addAction(tr("&Clear colours (for colour-blind eyes and greyscale print)"));
    clearColoursAction_->setCheckable(true);
    connect(clearColoursAction_, &QAction::toggled, this,
            [this](bool clear) { SetPalette(clear ? PaletteName::Clear : PaletteName::Panel); });

    QMenu* help = menus_->addMenu(tr("&Help"));
    // Set up by hand because it calls a free function, while AddAction takes a member of the
    // window.
    QAction* aboutTheModel = help->addAction(tr("About the &model"));
    aboutTheModel->setShortcut(QKeySequence::HelpContents);
    aboutTheModel->setShortcutContext(Qt::WindowShortcut);
    addAction(aboutTheModel);
    connect(aboutTheModel, &QAction::triggered, this, [this] { ShowAboutTheModel(this); });
    connect(help->addAction(tr("&About groupsim")), &QAction::triggered, this, [this] {
        QMessageBox::about(this, tr("About groupsim"),
                           tr("groupsim %1\nRelations between groups of agents on a wrap-around world.")
                               .arg(runs::GroupsimVersion()));
    });
    // Needs the run's actions and the save actions, including saveAnimationAction_, and so stands
    // after the menus that make them.
    UpdateRunControls();
}

// A menu's action, whose shortcut works wherever the focus is in the window.
QAction* MainWindow::AddAction(QMenu* menu, const QString& text, const QKeySequence& keys,
                               void (MainWindow::*slot)()) {
    QAction* action = menu->addAction(text);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    // A null slot leaves the action unconnected, for a caller that connects it with an argument of
    // its own.
    if (slot) connect(action, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    return action;
}

RadioGroup* MainWindow::CreateRadioGroup(int WorldParams::*field, QRect geometry, int columns,
                                         Colour colour) {
    const Selection* selection = nullptr;
    // The selection is found by its pointer to member, so a field passed to this function must
    // have an entry in Selections(); the result is used below without a test.
    for (const Selection& s : Selections())
        if (s.Field == field) selection = &s;
    auto* group = new RadioGroup(desk_, *selection, columns);
    group->setGeometry(geometry);
    group->setFont(PixelFont(GothicP, 13, true));
    SetTextColour(group, clNavy);
    group->SetColour(ToColor(colour));
    // Set while OnItemChosen is still empty, so the default cannot reach the handler below, which
    // uses settings_, a panel made only after the groups.
    group->SetItemIndex(WorldParams().*field);
    group->OnItemChosen = [this, field](int) {
        // Choosing a condition drops a scenario file; a threshold of the panel replaces any other.
        if (field == &WorldParams::Condition) settings_->SetScenarioFile({});
        if (field == &WorldParams::ThresholdItem) settings_->ClearThreshold();
        SettingChanged();
    };
    // While a run lasts the panel's selections take no input.
    for (QRadioButton* button : group->findChildren<QRadioButton*>()) button->installEventFilter(this);
    return group;
}

// The constructor, Params() and SettingsRequest() loop over this list to move values between the
// panel and WorldParams. A group left out of it would be shown but would neither take nor give a
// value.
std::array<RadioGroup*, 6> MainWindow::RadioGroups() const {
    return {conditionGroup_,   playModeGroup_, thresholdGroup_,
            distanceParGroup_, impactGroup_,   searchDistGroup_};
}

WorldParams MainWindow::Params() const {
    WorldParams params;
    // With a scenario file open the panel marks no condition, and its own is the default's.
    for (RadioGroup* group : RadioGroups())
        if (group->ItemIndex() >= 0) params.*group->Field() = group->ItemIndex();
    return params;
}

// Throws when the settings make no acceptable run, and both callers catch that: ShowNewWorld falls
// back on the panel's selections, while StartRun shows the message and starts nothing. The world,
// the run and shownRequest_ are not touched here.
runs::RunRequest MainWindow::SettingsRequest() const {
    const WorldParams panel = Params();
    runs::RunRequest request;
    // A scenario file stands in for the condition, and a threshold's box for the panel's threshold.
    for (RadioGroup* group : RadioGroups()) {
        const auto field = group->Field();
        if (field == &WorldParams::Condition && settings_->HasScenarioFile()) continue;
        if (field == &WorldParams::ThresholdItem && !settings_->ThresholdBox()->text().isEmpty()) continue;
        request.Params.*field = panel.*field;
    }
    // The fields skipped above still hold the request's defaults when the settings are applied.
    // The population is checked last because it is judged on the finished parameters.
    settings_->ApplyTo(request);
    runs::CheckPopulation(request.Params);
    return request;
}

// Runs at creation, for "New world" and whenever the system asks the map to
// repaint while no run is shown: every such paint shows a new world and an
// empty chart. It draws into the images only; the paint in progress shows
// the map, the chart follows.
void MainWindow::ShowNewWorld() {
    if (PanelLocked()) return;
    runs::RunRequest request;
    QString problem;
    try {
        request = SettingsRequest();
    } catch (const std::exception& error) {
        // The panel's selections alone always make a world.
        request.Params = Params();
        problem = QString::fromStdString(error.what());
    }
    // The world about to be shown already has the current settings, and a change still waiting on
    // the timer would replace it with another at once.
    newWorldTimer_->stop();
    // Must come before live_ is reset: the map and the chart may be tied to the world inside that
    // run. It would also leave mapWorld_ with the address of a world gone, which a later run's
    // world could happen to get, and ShowOnTheMap would then take the two for the same.
    ShowOnTheMap(*world_);
    live_.reset();
    runStays_ = false;
    shownRequest_ = std::move(request);
    ClearNumber(roundBox_);
    ClearNumber(positionBox_);
    mapBox_->resize(MapWidth, MapHeight);
    Canvas& canvas = map_->MapCanvas();
    canvas.SetBrushColour(clBlack);
    canvas.Rectangle(0, 0, OuterSize().width(), OuterSize().height());
    canvas.SetPenColour(clWindow);
    // Neither world_ nor random_ goes into a run: LiveRun is given just the parameters and a seed,
    // and holds a world of its own to show.
    SetUpWorld(*world_, shownRequest_.Params, random_);
    map_->ClearMap(OuterSize());
    map_->DrawMap();
    ShowKey(*world_);
    monitors_->ShowWorld(*world_);
    history_->Start(world_->GroupCount, world_->Population);
    chart_->DrawFrame(OuterSize());
    // update() asks for a paint later on, which matters here because this function may itself be
    // running inside the map's paint.
    mapBox_->update();
    chartBox_->update();
    UpdateRunControls();
    // Comes after UpdateRunControls, which writes the run's state into the status line and would
    // wipe the message out.
    if (!problem.isEmpty()) ShowMessage(problem);
}

// A map view and a chart are made for one world, so another world needs new ones, and the boxes
// must then be given the new images. Worlds are told apart by address. The current palette is
// handed on, or the new views would lose the user's choice.
void MainWindow::ShowOnTheMap(const World& world) {
    if (mapWorld_ == &world) return;
    mapWorld_ = &world;
    map_ = std::make_unique<MapView>(world, GroupsimPanelCellPixels, palette_);
    chart_ = std::make_unique<EvolutionChart>(world, palette_);
    mapBox_->SetImage(map_->Image());
    chartBox_->SetImage(chart_->Image());
}

void MainWindow::SetPalette(PaletteName palette) {
    // Ends the round trip with the menu: setChecked below emits toggled, which calls this function
    // again with the same palette. That is why palette_ is assigned before the action is checked.
    if (palette == palette_) return;
    palette_ = palette;
    clearColoursAction_->setChecked(palette == PaletteName::Clear);
    map_->SetPalette(palette, OuterSize());
    chart_->SetPalette(palette);
    key_->SetPalette(palette);
    monitors_->SetPalette(palette);
    history_->SetPalette(palette);
    mapBox_->update();
    chartBox_->update();
}

void MainWindow::OnStart() { StartRun(LiveRun::Beginning::GoingOn); }

void MainWindow::StartRun(LiveRun::Beginning beginning) {
    // Before the window is on the screen a run would draw nothing, and the
    // first paint would replace its world.
    if (!windowHandle() || !windowHandle()->isExposed()) return;
    // Start also serves as resume, and going once also as a step, when a run already holds the
    // panel. PanelLocked() may be true only while live_ is set, as both branches use it without a
    // test.
    if (PanelLocked()) {
        if (beginning == LiveRun::Beginning::FirstRoundOnly)
            live_->StepRound();
        else
            live_->Resume();
        return;
    }
    runs::RunRequest request;
    try {
        // Read before anything on the screen changes, so that settings that cannot be run leave
        // the world or the finished run shown as it was.
        request = SettingsRequest();
    } catch (const std::exception& error) {
        ShowMessage(QString::fromStdString(error.what()));
        return;
    }
    ShowMessage({});
    newWorldTimer_->stop();
    // Lets go of the previous run's world before that run is destroyed in the next line.
    ShowOnTheMap(*world_);
    live_.reset();
    shownRequest_ = std::move(request);
    // A request without a seed gets one from the clock. It is kept in shownSeed_ because the file
    // names, the saves and the command line need the seed that was really used, and
    // shownRequest_.Seed stays empty in that case.
    shownSeed_ = shownRequest_.Seed ? *shownRequest_.Seed : ClockSeed();
    runSaved_ = false;
    // Numbers the runs, so that an animation finished later can tell whether the run it was made
    // from is still the one shown.
    ++runsStarted_;
    live_ = std::make_unique<LiveRun>(shownRequest_.Params, shownSeed_, *this,
                                      DisplaySpeed(settings_->DisplaySpeedIndex()), settings_->PaceLevel(),
                                      beginning);
    // The run is already going on its own thread, but its events reach the screen only from this
    // thread's event loop. The map can therefore still be switched and the callback set before the
    // first of them is shown.
    ShowOnTheMap(live_->ShownWorld());
    live_->OnStateChanged = [this] { UpdateRunControls(); };
    runStays_ = true;
    UpdateRunControls();
}

// Closing goes through closeEvent, so End asks about an unsaved run just as the window's own close
// button does.
void MainWindow::OnEnd() { close(); }

void MainWindow::Pause() {
    if (live_) live_->Pause();
}

void MainWindow::GoOnce() { StartRun(LiveRun::Beginning::FirstRoundOnly); }

// Moves the slider instead of calling the run, so that the control and the shortcuts cannot
// disagree. A step beyond either end leaves the slider where it is.
void MainWindow::ChangePace(int steps) {
    QSlider* slider = settings_->PaceSlider();
    slider->setValue(std::clamp(slider->value() + steps, slider->minimum(), slider->maximum()));
}

void MainWindow::Stop() {
    if (live_) live_->Stop();
}

// Every display follows a change at once: the run shown, if over, gives way
// to a new world of the new settings, whose key, boxes and charts are its own.
void MainWindow::SettingChanged(bool typing) {
    runStays_ = false;
    // Starting a timer that is already going restarts it: keys typed at 0, 200 and 500 ms give one
    // new world, at 900 ms. An interval of 0 waits just for the return to the event loop, so
    // several changes made in one go also share one world.
    if (!PanelLocked()) newWorldTimer_->start(typing ? TypingPauseMs : 0);
}

// A scenario file stands in for the panel's conditions, none of which is then marked.
void MainWindow::ShowScenarioOnThePanel() {
    // An index of -1 marks no item, and Params() then leaves the condition at its default.
    if (settings_->HasScenarioFile()) conditionGroup_->SetItemIndex(-1);
}

// Brings the actions, the settings and the status line in step with live_ and animationSave_, and
// so is called after either changes. It overwrites the status line, which is why a message meant
// to stay is shown after this call. Without a run the three flags are false: Start and a new world
// are allowed, saving is not.
void MainWindow::UpdateRunControls() {
    const bool running = live_ && live_->CurrentState() == LiveRun::State::Running;
    const bool paused = live_ && live_->CurrentState() == LiveRun::State::Paused;
    const bool over = live_ && live_->Over();
    // Stays enabled while a run is paused, when Start means resume.
    startAction_->setEnabled(!running);
    pauseAction_->setEnabled(running);
    // Has a use in each state: it begins a run, steps a paused one, or makes a running one pause
    // at the end of its round.
    goOnceAction_->setEnabled(true);
    stopAction_->setEnabled(running || paused);
    newWorldAction_->setEnabled(!running && !paused);
    for (QAction* save : saveActions_) save->setEnabled(over);
    // Must follow the loop, which has just enabled this action with the others; one animation is
    // saved at a time.
    saveAnimationAction_->setEnabled(over && !animationSave_);
    settings_->SetModelEditable(!running && !paused);
    if (!live_) {
        statusLine_->setText(shownRequest_.Seed ? tr("Seed %1 · press Start (F5)").arg(*shownRequest_.Seed)
                                                : tr("A new seed at each Start · press Start (F5)"));
        return;
    }
    // Indexed by LiveRun::State, so the words must stay in the order of that enumeration: Running,
    // Paused, Stopped, Done.
    static const char* const states[] = {"running", "paused", "stopped", "done"};
    statusLine_->setText(tr("Seed %1 · %2").arg(shownSeed_).arg(tr(states[int(live_->CurrentState())])));
}

void MainWindow::OpenScenario() {
    if (PanelLocked()) return;
    QSettings remembered(QSettings::UserScope, RememberedBy, RememberedBy);
    QString folder = remembered.value("scenario-folder").toString();
    // The remembered folder may have been deleted or moved since, and is used only if it is still
    // there.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QString::fromStdString(ScenarioFolder(QCoreApplication::applicationDirPath().toStdString()));
    const QString path = QFileDialog::getOpenFileName(this, tr("Open scenario"), folder,
                                                      tr("Scenario files (*.toml);;All files (*)"));
    if (path.isEmpty()) return;
    // Remembered before the file is read, so a scenario with a mistake in it still leads back to
    // its folder next time.
    remembered.setValue("scenario-folder", QFileInfo(path).absolutePath());
    OpenScenarioFile(path);
}

// All that can fail is done inside the try, before the settings are touched, so a file that cannot
// be used leaves them as they were. The result tells the caller whether the scenario was taken.
bool MainWindow::OpenScenarioFile(const QString& path) {
    std::shared_ptr<const Scenario> scenario;
    try {
        // Goes through the model option for scenarios, so that the window reads a file by the same
        // rules as that option.
        const runs::OptionValue value = runs::FindModelOption("--scenario")->Parse(path.toStdString());
        WorldParams read;
        value.Apply(read);
        runs::CheckPopulation(read);
        // Copied out of the parameters, which end with this block, into shared ownership for the
        // settings.
        scenario = std::make_shared<const Scenario>(*read.OwnScenario);
    } catch (const std::exception& error) {
        ShowMessage(QString::fromStdString(error.what()));
        return false;
    }
    settings_->SetScenarioFile(std::move(scenario));
    ShowScenarioOnThePanel();
    SettingChanged();
    return true;
}

void MainWindow::SaveAs(const std::string& option, const QString& caption, const QString& filter) {
    if (!live_ || !live_->Over()) return;
    QString title = caption;
    // Takes the mnemonic mark and the ellipsis out of the menu's caption, which leaves plain words
    // for the dialog's title.
    const QString path = AskSavePath(title.remove('&').remove("…"), filter, SuggestedFileName(option),
                                     Text(runs::FindRunOutput(option)->Format.Extension));
    if (path.isEmpty()) return;
    try {
        // The animation is made while the window goes on, so this returns with nothing saved yet;
        // EndAnimationSave reports the outcome. The other outputs are written before SaveRunFile
        // returns.
        if (option == runs::RunOutputOf(runs::RunOutputKind::Animation).Option) {
            SaveAnimation(path.toStdString());
            return;
        }
        SaveRunFile(option, path.toStdString());
        ShowMessage(tr("Saved %1").arg(path));
    } catch (const std::exception& error) {
        ShowMessage(QString::fromStdString(error.what()));
    }
}

// Returns an empty string when the user cancels the dialog or declines to replace a file, which
// the caller takes as nothing to do. The folder is remembered only after both.
QString MainWindow::AskSavePath(const QString& title, const QString& filter, const QString& suggested,
                                const QString& extension) {
    QFileDialog dialog(this, title, QDir(SaveFolder()).filePath(suggested), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString chosen = dialog.selectedFiles().first();
    QString path = QString::fromStdString(WithExtension(chosen.toStdString(), extension.toStdString()));
    // The dialog asked about replacing the name as typed, not with the extension added.
    if (path != chosen && QFileInfo::exists(path) &&
        QMessageBox::question(this, title,
                              tr("%1 exists already. Replace it?").arg(QFileInfo(path).fileName())) !=
            QMessageBox::Yes)
        return {};
    RememberSaveFolder(QFileInfo(path).absolutePath());
    return path;
}

QString MainWindow::SaveFolder() const {
    const QString folder =
        QSettings(QSettings::UserScope, RememberedBy, RememberedBy).value("save-folder").toString();
    // Falls back on the home folder when none is remembered or the remembered one no longer
    // exists.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

void MainWindow::RememberSaveFolder(const QString& folder) {
    QSettings(QSettings::UserScope, RememberedBy, RememberedBy).setValue("save-folder", folder);
}

QString MainWindow::SuggestedFileName(const std::string& option) const {
    const runs::RunOutput* output = runs::FindRunOutput(option);
    if (!output || !live_) return {};
    // The namespace must be written out, because the member of the same name hides the free
    // function here.
    return QString::fromStdString(ui::SuggestedFileName(shownRequest_.Params, shownSeed_, *output));
}

// Throws when no run is over or when the writing fails. runSaved_ is set after the write has
// returned, so a failed first save still counts the run as unsaved when the window is closed. One
// file saved is enough to set it.
void MainWindow::SaveRunFile(const std::string& option, const std::string& path) {
    if (!live_ || !live_->Over()) throw std::runtime_error("no run is over to save");
    ui::SaveRunFile(*live_, shownRequest_.Params, shownSeed_, option, path, palette_);
    runSaved_ = true;
}

// A run going or paused is at stake, and so is one that is over with none of its files saved.
// Without a run there is nothing to lose.
bool MainWindow::RunAtStake() const { return live_ && (!live_->Over() || !runSaved_); }

void MainWindow::closeEvent(QCloseEvent* event) {
    if (RunAtStake() && !AskBeforeClosing()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool MainWindow::AskBeforeClosing() {
    const QString what = !live_->Over() ? tr("A run is still going on the screen.")
                                        : tr("The run on the screen has not been saved.");
    QMessageBox question(QMessageBox::Question, tr("Close groupsim?"), what, QMessageBox::NoButton, this);
    question.setInformativeText(tr("Save its files before closing, close and lose it, or go on?"));
    QPushButton* save = question.addButton(tr("&Save the run's files…"), QMessageBox::AcceptRole);
    QPushButton* close = question.addButton(tr("&Close"), QMessageBox::DestructiveRole);
    QPushButton* cancel = question.addButton(QMessageBox::Cancel);
    // Enter, which may well have led here, keeps the window.
    question.setDefaultButton(cancel);
    question.setEscapeButton(cancel);
    // The dialog runs an event loop of its own, in which the run goes on and may end, so
    // SaveRunFiles looks at its state again.
    question.exec();
    if (question.clickedButton() == close) return true;
    // The window closes only if the files were written; backing out of the folder dialog keeps it
    // open.
    if (question.clickedButton() == save) return SaveRunFiles();
    return false;
}

// Returns true once the files are all written, which lets the window close. A cancelled dialog, a
// refused replacement or a failed write returns false. It uses live_ without a test, so a run must
// be there.
bool MainWindow::SaveRunFiles() {
    if (!live_->Over()) {
        // Over() turns true only after this thread has shown the run's last steps, so the loop has
        // to go on handling events; simply blocking here would wait for ever.
        live_->Stop();
        // The run stops after the agent deciding; the screen catches up in a moment.
        while (!live_->Over()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QFileDialog dialog(this, tr("Save the run's files in"), SaveFolder());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    const QDir folder(dialog.selectedFiles().first());
    std::vector<std::pair<std::string, QString>> files;  // option, path
    QStringList existing;
    for (const runs::RunOutput& output : runs::RunOutputs()) {
        if (!(output.WrittenBy & runs::ByWindow) || output.Writing == runs::RunOutputWriting::AsItGoes)
            continue;
        const std::string option(output.Option);
        files.emplace_back(option, folder.filePath(SuggestedFileName(option)));
        if (QFileInfo::exists(files.back().second)) existing << QFileInfo(files.back().second).fileName();
    }
    // One question covers the files that exist already, and it is asked before the first is
    // written, so declining leaves the folder as it was.
    if (!existing.isEmpty() &&
        QMessageBox::question(this, tr("Save the run's files"),
                              tr("Replace %1 in %2?").arg(existing.join(", "), folder.path())) !=
            QMessageBox::Yes)
        return false;
    try {
        for (const auto& [option, path] : files) SaveRunFile(option, path.toStdString());
    } catch (const std::exception& error) {
        ShowMessage(QString::fromStdString(error.what()));
        return false;
    }
    RememberSaveFolder(folder.path());
    return true;
}

void MainWindow::SaveAnimation(const std::string& path) {
    if (!live_ || !live_->Over()) throw std::runtime_error("no run is over to save");
    if (animationSave_) throw std::runtime_error("an animation is being saved already");
    runs::RunRequest request = shownRequest_;
    // The request's own seed is empty when the clock chose it, and the animation must be of the
    // run that was shown.
    request.Seed = shownSeed_;
    animationSave_ = std::make_unique<AnimationSave>(*live_, std::move(request), path, palette_);
    animationOfRun_ = runsStarted_;
    const QString name = QString::fromStdString(path);
    // Without a modality: the window goes on with other runs while the animation is made.
    animationProgress_ = new QProgressDialog(
        tr("Saving the animation to %1…").arg(QFileInfo(name).fileName()), tr("Cancel"), 0, 1000, this);
    animationProgress_->setWindowTitle(tr("Save animation"));
    // Left to themselves, these would reset and hide the dialog as soon as it reached 1000, before
    // Commit has run. EndAnimationSave takes it down instead.
    animationProgress_->setAutoClose(false);
    animationProgress_->setAutoReset(false);
    animationProgress_->setMinimumDuration(500);
    animationProgress_->setValue(0);
    connect(animationProgress_, &QProgressDialog::canceled, this, [this] { EndAnimationSave(true); });
    animationTimer_->start();
    UpdateRunControls();
    ShowMessage(tr("Saving the animation to %1…").arg(name));
}

void MainWindow::FollowAnimationSave() {
    if (!animationSave_) return;
    // Turns a fraction into the bar's thousandths: a progress of 0.25 gives 250.
    animationProgress_->setValue(int(animationSave_->Progress() * animationProgress_->maximum()));
    if (animationSave_->Ended()) EndAnimationSave(false);
}

// Reached in two ways: from the dialog's cancel signal, and from the timer once the save has
// ended. Only the second commits the file, and a failure to do so becomes the message shown.
void MainWindow::EndAnimationSave(bool cancelled) {
    animationTimer_->stop();
    // The path is read now, as the message needs it after animationSave_ is gone.
    const QString name = QString::fromStdString(animationSave_->Path());
    QString message = tr("Saving %1 was cancelled; nothing was written").arg(name);
    if (!cancelled) {
        try {
            animationSave_->Commit();
            message = tr("Saved %1").arg(name);
            // The run may have given way to another meanwhile, which is not saved by it.
            if (live_ && animationOfRun_ == runsStarted_) runSaved_ = true;
        } catch (const std::exception& error) {
            message = QString::fromStdString(error.what());
        }
    }
    // Must be gone before UpdateRunControls below, which enables saving an animation only when
    // none is under way.
    animationSave_.reset();
    // Called from the dialog's own signal, which must not see it deleted.
    disconnect(animationProgress_, nullptr, this, nullptr);
    animationProgress_->hide();
    animationProgress_->deleteLater();
    animationProgress_ = nullptr;
    UpdateRunControls();
    ShowMessage(message);
}

// Uses the seed the run really had, so the command repeats it even when the settings named none.
// Empty when no run is shown.
std::string MainWindow::CommandLine() const {
    if (!live_) return {};
    return "groupsim-cli " + runs::ReproducingArguments(shownRequest_.Params, shownSeed_);
}

void MainWindow::CopyCommandLine() {
    if (!live_) return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(CommandLine()));
    ShowMessage(tr("Copied: %1").arg(QString::fromStdString(CommandLine())));
}

// An empty message brings back the line with the seed and the run's state. Any other stays until
// UpdateRunControls next writes that line, such as when the run pauses or ends.
void MainWindow::ShowMessage(const QString& message) {
    if (message.isEmpty()) {
        UpdateRunControls();
        return;
    }
    statusLine_->setText(message);
}

// Enter presses End when the focus is on the panel, unless a button (which
// presses itself) or the memo (which takes it as a new line) has it: those
// never pass it on.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    // No focus at all counts as the panel. The settings lie beside desk_, not in it, so Enter
    // passed on from one of their boxes does not close the window.
    const bool onThePanel =
        QApplication::focusWidget() == nullptr || desk_->isAncestorOf(QApplication::focusWidget());
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onThePanel)
        endButton_->click();
    else
        QWidget::keyPressEvent(event);
}

// The native window may not exist before the widget is shown, so its filter is installed here and
// not in the constructor. Since this runs again at later shows, the filter is taken off first.
void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    windowHandle()->removeEventFilter(this);
    windowHandle()->installEventFilter(this);
}

// An exposure is the system asking for paints; Qt paints the exposed
// widgets while it handles the event, so the paints that happen inside it
// are exactly the system's. While a run lasts, the panel's buttons take no
// mouse or key input.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The filter is installed on the radio groups' buttons and on the native window; whatever is
    // not the window is taken to be one of those buttons.
    if (watched != windowHandle()) {
        const QEvent::Type type = event->type();
        const bool input = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                           type == QEvent::MouseButtonDblClick || type == QEvent::KeyPress ||
                           type == QEvent::KeyRelease;
        // True swallows the event, so the button neither changes nor takes the click; other
        // events, such as paints, pass.
        return input && PanelLocked();
    }
    if (event->type() != QEvent::Expose) return QWidget::eventFilter(watched, event);
    handlingExposure_ = true;
    // Delivers the event from here, so that the flag is set for exactly as long as it is handled.
    // The cast is needed because QWindow's event() is protected while QObject's is public; being
    // virtual, it still runs the window's own.
    static_cast<QObject*>(windowHandle())->event(event);
    handlingExposure_ = false;
    // The event has been delivered already, and true keeps Qt from delivering it a second time.
    return true;
}

// LiveRun calls this and the other drawing functions on the window's thread, once the shown world
// is up to the event. The cell is drawn into the image first, then just its rectangle is brought
// to the screen.
void MainWindow::DrawCell(int X, int Y) {
    map_->DrawCell(X, Y);
    mapBox_->ShowNow(map_->CellRect(X, Y));
}

void MainWindow::ClearMap() {
    map_->ClearMap(OuterSize());
    mapBox_->ShowNow();
}

void MainWindow::DrawMap() {
    map_->DrawMap();
    mapBox_->ShowNow();
    // The key depends on the number of groups and on whether cells are empty, and is brought up to
    // date with each full drawing of the map.
    ShowKey(CurrentWorld());
}

void MainWindow::ShowKey(const World& world) {
    // The second argument says whether the world has empty cells: on a grid of 50 by 50, a
    // population of 2400 gives true and one of 2500 gives false.
    key_->Show(world.GroupCount, world.Population < world.Grid.Width() * world.Grid.Height());
}

void MainWindow::PhaseStarted(const RunState&, const World& world) { ShowFigures(world); }

void MainWindow::RoundFinished(const RunState&, const World& world) { ShowFigures(world); }

// Relies on LiveRun adding the figures just before it reports the event, so the last entry belongs
// to this one and the list is not empty.
void MainWindow::ShowFigures(const World& world) {
    const std::vector<RoundFigures>& figures = live_->ShownFigures();
    // The first figures of a run clear the history of what it showed before.
    if (figures.size() == 1) history_->Start(world.GroupCount, world.Population);
    monitors_->ShowRound(figures.back(), world);
    history_->Add(figures.back());
}

void MainWindow::DrawChartFrame() {
    chart_->DrawFrame(OuterSize());
    chartBox_->ShowNow();
}

void MainWindow::DrawChartRound(int round) {
    chart_->DrawRound(round);
    chartBox_->ShowNow();
}

void MainWindow::ShowRound(int n) { ShowNumber(roundBox_, n); }

void MainWindow::ShowPosition(int n) { ShowNumber(positionBox_, n); }

void MainWindow::ShowNumber(QLineEdit* box, int n) {
    const QString text = QString::number(n);
    // The width is looked at only when the number of digits changes. From 999 to 1000 it stays at
    // 40 pixels; from 9999 to 10000 the box grows to the text's width plus the margins, if that is
    // more than 40.
    if (text.size() != box->text().size()) {
        constexpr int PanelDigits = 4;
        // The frame and the box's margins, beside the digits.
        constexpr int Margins = 12;
        box->resize(text.size() <= PanelDigits
                        ? NumberBoxWidth
                        : std::max(NumberBoxWidth, box->fontMetrics().horizontalAdvance(text) + Margins),
                    box->height());
    }
    box->setText(text);
    // Painted at once: steps are shown in batches, and a paint merely asked for would leave out
    // the numbers in between.
    box->repaint();
}

void MainWindow::ClearNumber(QLineEdit* box) {
    box->clear();
    // A long number may have widened the box, so the next run begins again at the panel's width.
    box->resize(NumberBoxWidth, box->height());
}

void MainWindow::AppendLog(std::string_view text) {
    runLog_->appendPlainText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    QScrollBar* scroll = runLog_->verticalScrollBar();
    // Follows the newest line, even if the user had scrolled up to read earlier ones.
    scroll->setValue(scroll->maximum());
    // The text and the scroll bar are separate widgets, and each must be repainted for the new
    // line to show within a batch of steps.
    runLog_->viewport()->repaint();
    scroll->repaint();
}

}  // namespace groupsim::ui
