#include "runs/options/manual_entries.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>
#include <vector>

#include "runs/options/model_options.h"

namespace groupsim::runs {
namespace {

bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// An argument of a font macro: quoted where it holds a space, as roff splits arguments there.
std::string RoffArgument(std::string_view text) {
    std::string escaped;
    for (char c : RoffText(text)) escaped += c == '"' ? std::string("\\(dq") : std::string(1, c);
    return escaped.find(' ') == std::string::npos && !escaped.empty() ? escaped : '"' + escaped + '"';
}

// The syntax's capitals are what the user fills in, in italics; the rest is
// typed as it stands. The runs alternate, the placeholders at even places.
std::vector<std::string> SyntaxRuns(std::string_view syntax) {
    std::vector<std::string> runs;
    for (char c : syntax) {
        const bool placeholder = std::isupper(static_cast<unsigned char>(c)) != 0;
        if (runs.empty() && !placeholder) runs.emplace_back();
        if (runs.empty() || placeholder != (runs.size() % 2 == 1)) runs.emplace_back();
        runs.back() += c;
    }
    return runs;
}

// "[--world WxH]" of the synopsis.
std::string SynopsisEntry(const ModelOption& option) {
    std::string line = ".IR";
    const std::vector<std::string> runs = SyntaxRuns(option.Syntax);
    for (const std::string& run : runs) line += ' ' + RoffArgument(run);
    line += runs.size() % 2 == 1 ? " ]" : "]";
    return ".RB [ " + RoffText(option.Name) + '\n' + line + '\n';
}

// The entry's tag: the option in bold and its syntax.
std::string EntryTag(const ModelOption& option) {
    std::string line = ".TP\n.BI " + RoffText(option.Name);
    const std::vector<std::string> runs = SyntaxRuns(option.Syntax);
    for (size_t i = 0; i < runs.size(); ++i) line += ' ' + RoffArgument(i == 0 ? ' ' + runs[i] : runs[i]);
    return line + '\n';
}

// `text` begun with a capital and ended with a full stop, as a sentence of the page.
std::string Sentence(std::string_view text) {
    std::string sentence(text);
    if (!sentence.empty()) sentence[0] = char(std::toupper(static_cast<unsigned char>(sentence[0])));
    if (!sentence.empty() && sentence.back() != '.') sentence += '.';
    return RoffText(sentence) + '\n';
}

std::string Whole(double value) { return std::to_string(int64_t(value)); }

// A selection: what it means, then its captions with the default marked,
// and the decimals it takes beside them.
std::string SelectionEntry(const ModelOption& option) {
    std::string entry = EntryTag(option) + Sentence(option.Description) + "One of\n";
    for (size_t i = 0; i < option.Captions.size(); ++i) {
        const bool last = i + 1 == option.Captions.size();
        const std::string_view mark = last && !option.Limits ? "." : ",";
        const std::string after =
            (option.Captions[i] == option.Default ? " (default)" : "") + std::string(mark);
        entry += ".BR " + RoffArgument(option.Captions[i]) + ' ' + RoffArgument(after) + '\n';
    }
    if (option.Limits)
        entry += "or any decimal from " + Whole(option.Limits->Least) + " to " + Whole(option.Limits->Most) +
                 ".\n";
    return entry;
}

// An option beyond the panel, as its --help line gives it.
std::string BeyondEntry(const ModelOption& option) { return EntryTag(option) + Sentence(option.Help); }

// "a, b and c", a line each, in bold, ending in `end` (a punctuation mark or nothing).
std::string BoldList(const std::vector<std::string>& items, std::string_view end) {
    std::string lines;
    for (size_t i = 0; i < items.size(); ++i) {
        const bool last = i + 1 == items.size();
        const std::string after = last ? std::string(end) : i + 2 == items.size() ? "" : ",";
        lines += (after.empty() ? ".B " : ".BR ") + RoffArgument(items[i]) +
                 (after.empty() ? "" : ' ' + RoffArgument(after)) + '\n';
        if (i + 2 == items.size()) lines += "and\n";
    }
    return lines;
}

// An option that takes the place of a selection shares its slot.
bool TakesPlaceOfASelection(const ModelOption& option) {
    const std::vector<ModelOption>& options = ModelOptions();
    return std::any_of(options.begin(), options.end(), [&option](const ModelOption& other) {
        return &other != &option && other.Slot == option.Slot && !other.Captions.empty();
    });
}

std::string RunOrder() {
    std::vector<std::string> order;
    for (const ModelOption& option : ModelOptions()) {
        std::string words(option.Column);
        std::replace(words.begin(), words.end(), '_', ' ');
        if (TakesPlaceOfASelection(option) && !order.empty())
            order.back() += " (or " + words + ")";
        else
            order.push_back(words);
    }
    std::string text = "the " + order.front() + " varies slowest, then";
    for (size_t i = 1; i < order.size(); ++i) text += ' ' + order[i] + ',';
    return RoffText(text) + '\n';
}

std::string Part(std::string_view name) {
    std::string text;
    std::vector<std::string> listed;
    for (const ModelOption& option : ModelOptions()) {
        if (name == "MODEL_SYNOPSIS") text += SynopsisEntry(option);
        if (name == "SELECTIONS" && !option.Captions.empty()) text += SelectionEntry(option);
        if (name == "BEYOND_THE_PANEL" && option.Captions.empty()) text += BeyondEntry(option);
        if (name == "RANGED_OPTIONS" && option.TakesRanges) listed.emplace_back(option.Name);
        if (name == "PLAN_COLUMNS") listed.emplace_back(option.Column);
    }
    if (name == "RANGED_OPTIONS") return BoldList(listed, "");
    if (name == "PLAN_COLUMNS") return BoldList(listed, ",");
    if (name == "RUN_ORDER") return RunOrder();
    return text;
}

constexpr std::string_view PartNames[] = {"MODEL_SYNOPSIS", "SELECTIONS", "BEYOND_THE_PANEL",
                                          "RANGED_OPTIONS", "RUN_ORDER",  "PLAN_COLUMNS"};

}  // namespace

std::string RoffText(std::string_view text) {
    std::string escaped = !text.empty() && (text[0] == '.' || text[0] == '\'') ? "\\&" : "";
    bool inOption = false;  // every hyphen of an option's name is one to type
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-' && (i == 0 || !IsWordCharacter(text[i - 1]) || inOption)) {
            escaped += "\\-";
            inOption = true;
            continue;
        }
        if (!IsWordCharacter(c)) inOption = false;
        escaped += c == '\\' ? std::string("\\e") : std::string(1, c);
    }
    return escaped;
}

std::string FilledManualPage(std::string_view manualTemplate) {
    constexpr std::string_view Lead = ".\\\" @";
    std::set<std::string, std::less<>> filled;
    std::string page;
    size_t start = 0;
    while (start < manualTemplate.size()) {
        size_t end = manualTemplate.find('\n', start);
        end = end == std::string_view::npos ? manualTemplate.size() : end + 1;
        const std::string_view line = manualTemplate.substr(start, end - start);
        start = end;
        const std::string_view bare = line.substr(0, line.find('\n'));
        if (bare.size() > Lead.size() + 1 && bare.starts_with(Lead) && bare.ends_with('@')) {
            const std::string_view name = bare.substr(Lead.size(), bare.size() - Lead.size() - 1);
            if (std::find(std::begin(PartNames), std::end(PartNames), name) == std::end(PartNames))
                throw std::invalid_argument("the manual page has no part called " + std::string(name));
            if (!filled.emplace(name).second)
                throw std::invalid_argument("the manual page's template names " + std::string(name) +
                                            " twice");
            page += Part(name);
        } else {
            page += line;
        }
    }
    return page;
}

}  // namespace groupsim::runs
