/*
 * Builds the help page about the model and the hover texts of the main window's controls. The page
 * is one HTML string: fixed prose on the rules, a list of settings generated from the table of run
 * options, then fixed prose on reading the window and on experiments. A dialog renders that string
 * afresh each time it is opened. The hover texts are set separately, on the controls of a window
 * that already exists, and share nothing with the page but their subject.
 */
#include "ui/window/about_model.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "model/parameters.h"
#include "runs/options/model_options.h"
#include "runs/options/selection_options.h"
#include "ui/window/main_window.h"

namespace groupsim::ui {
namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Table text goes through here before it joins the page, so that a "<" or "&" in it shows as
// itself and is not read as markup.
QString Escaped(std::string_view text) { return Text(text).toHtmlEscaped(); }

// The panel's caption of the selection that the option sets, or the field's label beside the panel.
QString SettingName(const runs::ModelOption& option) {
    // The panel's own caption wins, so that the page names a setting as the user sees it there.
    if (const runs::SelectionOption* selection = runs::FindSelectionOption(option.Name))
        return Escaped(selection->PanelSelection().Caption);
    // An ampersand in a Qt label marks its shortcut key, so "&Width" becomes "Width". It has to go
    // before the escaping, which would turn it into "&amp;".
    QString label = Text(option.Label).remove('&');
    // Without a label the keyword serves: "some_option" becomes "Some option". The keyword must
    // not be empty, since its first letter is accessed unchecked.
    if (label.isEmpty()) {
        label = Text(option.Keyword).replace('_', ' ');
        label[0] = label[0].toUpper();
    }
    return label.toHtmlEscaped();
}

// Returns one complete definition list, its entries in the order of the option table.
QString Settings() {
    QString html = QObject::tr("<h2>The settings</h2><dl>");
    for (const runs::ModelOption& option : runs::ModelOptions()) {
        // An empty description keeps an option off the page.
        if (option.Description.empty()) continue;
        html += "<dt><b>" + SettingName(option) + "</b>";
        // The first case that fits decides the note in brackets; an option with no captions and no
        // default gets none, unless it is the scenario.
        if (!option.Captions.empty()) {
            QStringList items;
            for (std::string_view caption : option.Captions) items << Escaped(caption);
            // The arg() call binds to the last literal alone, so a per cent sign in a caption is
            // never taken for a placeholder. Captions A and B with default A give " (A, B; default
            // A)".
            html += " (" + items.join(", ") + QObject::tr("; default %1)").arg(Escaped(option.Default));
        } else if (option.Name == "--scenario") {
            // Tested before the default, so a scenario default would not be shown.
            html += QObject::tr(" (File → Open scenario…)");
        } else if (!option.Default.empty()) {
            html += QObject::tr(" (beside the panel; default %1)").arg(Escaped(option.Default));
        }
        html += "</dt><dd>" + Escaped(option.Description) + "</dd>";
    }
    // The seed's entry is written by hand and also closes the list opened at the top, so it has to
    // stay last.
    html += QObject::tr(
        "<dt><b>Seed</b> (beside the panel)</dt><dd>The starting point of the random numbers that set "
        "the world up and choose the order in which agents act. The same seed and settings give the same "
        "run, agent for agent; with the box empty every Start takes a new seed, which the status line "
        "shows.</dd></dl>");
    return html;
}

}  // namespace

// No arg() is applied to the prose here, so its per cent signs stand as written. The figures in it
// are typed in, not read from the model: a change to the model's rules or limits has to be carried
// over by hand.
QString AboutTheModel() {
    QString html = QObject::tr(
        "<h1>About the model</h1>"
        "<p>A world of cells, 50 × 50 unless you set another size, whose edges wrap around: an agent at "
        "the right edge has neighbours at the left edge, and one at the top has neighbours at the "
        "bottom. Every cell holds one agent, unless you leave some cells empty, and every agent belongs "
        "to one of several groups: three or four in the panel's conditions, up to ten in a scenario "
        "file.</p>"
        "<p>Each pair of groups stands at a distance, which the condition (or your scenario file) sets. "
        "The agents around a cell pull it towards their groups: a neighbour of a near group (closer than "
        "2) pulls towards it, one of a far group pushes away, and a neighbour counts less the further "
        "away it sits, ring by ring.</p>"
        "<p>A run goes round by round. In each round every agent, in a new random order, takes one step: "
        "in a <i>move</i> phase it moves to an empty cell within reach where its group is pulled harder; "
        "in a <i>change</i> phase it joins the group that pulls hardest at its cell, but only if that "
        "pull beats its own group's by more than the threshold times the distance between the two "
        "groups. A phase ends when two rounds in a row change nothing, when one group holds every agent, "
        "or at the round limit.</p>");
    html += Settings();
    // The log lines quoted here and the chart's 25 rounds are described again in the hover texts
    // below; keep the two in step.
    html += QObject::tr(
        "<h2>Reading the window</h2><dl>"
        "<dt><b>The map</b></dt><dd>One small square for each cell, in the colour of its agent's group; "
        "the colour key beside it says which colour is which group, and which is an empty cell. Watch "
        "patches of one colour grow, merge or vanish.</dd>"
        "<dt><b>The chart under the title</b></dt><dd>The panel's own chart: the agents in each group, "
        "round by round, starting afresh after every 25 rounds.</dd>"
        "<dt><b>The history chart</b></dt><dd>The whole run from its start: a line for each group's "
        "agents in the group's colour, rounds along the bottom. Tick <i>Show the like share</i> for how "
        "alike neighbourhoods are, in per cent on the right.</dd>"
        "<dt><b>The monitors</b></dt><dd>The round shown and how many agents moved or changed group in "
        "it; for each group its agents, its share of all agents and its <i>like share</i>: of an agent's "
        "eight neighbours that hold an agent, the share in its own group, averaged over the group. "
        "Agents scattered at random give a like share near the group's share; like settled by like "
        "gives one near 100 %. Under them, the distances between the groups.</dd>"
        "<dt><b>The log</b></dt><dd>A line for each round: <tt>#12 : 37</tt> means round 12 saw 37 "
        "changes. <i>Normal End of Job</i> means a phase has ended by itself (or at its round limit); "
        "the rows of numbers after it are the distances between the groups, the first row and column "
        "for an empty cell, then group 1, 2, … as the monitors label them.</dd>"
        "<dt><b>Round and Iteration</b></dt><dd>The round going on, and how many agents of it have "
        "taken their step.</dd></dl>");
    // The outcomes quoted depend on the seed, the settings and the order of random draws, so a
    // change to any of these makes them stale. They can be checked against each other: 1514 + 986
    // = 2500 = 50 × 50, which leaves none for group 3. At distance 3 a threshold of 0.1 asks for a
    // lead of more than 0.3, and 0.2 for more than 0.6, which is why small groups hold out longer.
    html += QObject::tr(
        "<h2>Things to try</h2>"
        "<h3>Lower the threshold until one group takes all</h3>"
        "<p>Pick <i>5:equal dist</i>, where every pair of groups stands at distance 3, and Start a few "
        "runs at threshold 0.1, then at 0.3 (or type 0.15, 0.2 and 0.25 into the Threshold box). At 0.1 "
        "most runs end with group 1, half of the agents at the start, holding all of them; from 0.2 up "
        "pockets of the smaller groups survive.</p>"
        "<h3>Two camps</h3>"
        "<p>In <i>5:skewed</i> group 1 stands far from both others, while groups 2 and 3 stand close. "
        "Pick it with threshold 0.1, type 5 into the Seed box and Start: group 3 is absorbed by its near "
        "neighbour, groups 1 and 2 end as one patch each, of 1514 and 986 agents, and the like share of "
        "all agents rises from 37.6 % to 94.9 %.</p>"
        "<h3>Empty cells let groups separate by moving</h3>"
        "<p>Pick the play mode <i>move</i>, type 1 into the Seed box and Start: with every cell taken "
        "nobody can move, and the phase stops after two rounds. Type 0.1 into Empty cells and Start "
        "again: agents move to where their group pulls hardest, and by round 24 the like share has risen "
        "from 28.2 % to 76.8 %. With <i>move change</i> a change phase follows on the world the moves "
        "left.</p>");
    return html;
}

// Returns at once, leaving the dialog open beside the window. The dialog frees itself when closed,
// or goes with its parent if that is destroyed first, so no pointer to it should be kept. A second
// call opens a second dialog.
void ShowAboutTheModel(QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QObject::tr("About the model"));
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QTextBrowser(dialog);
    text->setHtml(AboutTheModel());
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // Qt gives the standard Close button the reject role, so a click arrives as rejected(), not
    // accepted().
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    layout->addWidget(buttons);
    dialog->resize(640, 600);
    dialog->show();
}

// Changes the controls through the pointers the window hands out, which its const does not
// prevent. The controls must exist by then; calling again merely replaces the texts.
void ExplainPanel(const MainWindow& window) {
    window.MapBox()->setToolTip(QObject::tr(
        "The world: one small square for each cell, in the colour of its agent's group (see the key)."));
    window.ChartBox()->setToolTip(
        QObject::tr("The agents in each group, round by round; it starts afresh after every 25 rounds. The "
                    "history chart keeps the whole run."));
    window.RoundBox()->setToolTip(QObject::tr("The round going on."));
    window.PositionBox()->setToolTip(QObject::tr("How many agents of this round have taken their step."));
    window.RunLog()->setToolTip(
        QObject::tr("A line for each round with its number of changes (#12 : 37); at a phase's end "
                    "\"Normal End of Job\" and the distances between the groups, labelled in the monitors."));
    // F5 is only mentioned here; this call binds no key, so the text must follow if the shortcut
    // changes.
    window.StartButton()->setToolTip(QObject::tr("Runs the model with these settings (F5)."));
    window.EndButton()->setToolTip(QObject::tr("Closes the window."));
}

}  // namespace groupsim::ui
