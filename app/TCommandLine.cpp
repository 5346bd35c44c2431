/*
 * Parses argv against a table of the program's own options, each of which sets a TCommandLine
 * field through its Apply function, and steps over Qt's options and their values. Parse walks the
 * arguments once, taking "--name=value" or "--name value", and stops at the first problem with
 * Error set. CheckCombination then rejects options given without their partner, the two exclusive
 * modes together, and unknown presets. HelpText is generated from the same table, so the help
 * lists exactly the options that Parse accepts.
 */
#include "app/TCommandLine.h"

#include "sim/TSimPreset.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// One row of the table. Name is matched exactly, dashes included, and Apply stores the value into
// the command line.
struct TOption {
    const char* Name;
    const char* ValueName; // null for a switch
    const char* Help;
    void (*Apply)(TCommandLine& c, const std::string& value);
};

const TOption Options[] = {
    {"--help", nullptr, "show this help and exit",
     [](TCommandLine& c, const std::string&) { c.Help = true; }},
    {"--print-blank", "FILE.pdf",
     "write the chosen training target's blank to an A4 PDF at true size and exit",
     [](TCommandLine& c, const std::string& v) { c.PrintBlankFile = v; }},
    {"--target", "TAG",
     "with --print-blank: print this target instead (a registry tag, TRAINING8 for the stored "
     "figure eight, SQUARE for the stored square frame)",
     [](TCommandLine& c, const std::string& v) { c.Target = v; }},
    {"--simulate", nullptr, "start a simulated sensor inside the program (no hardware needed)",
     [](TCommandLine& c, const std::string&) { c.Simulate = true; }},
    {"--preset", "NAME",
     "with --simulate: the kind of sensor to simulate (default zr19; zr8-sensor-sim "
     "--list-presets lists them)",
     [](TCommandLine& c, const std::string& v) { c.Preset = v; }},
};

// Qt's options, written with one dash or two; those with a value take the next
// argument or "=value".
struct TQtOption {
    const char* Name;
    bool HasValue;
};
// HasValue decides whether the following argument is skipped as this option's value.
const TQtOption QtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"geometry", true},
    {"qwindowicon", true},
    {"icon", true},
    {"qwindowtitle", true},
    {"title", true},
    {"session", true},
    {"display", true},
    {"name", true},
    {"style", true},
    {"stylesheet", true},
    {"visual", true},
    {"reverse", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
    {"qmljsdebugger", true},
};

// The comparison is exact and case-sensitive, so "--Help" is not found.
const TOption* FindOption(std::string_view name) {
    for (const TOption& o : Options)
        if (name == o.Name) return &o;
    return nullptr;
}

// Strips one or two leading dashes and any "=value" before the lookup, so "--style=fusion" looks
// up "style". A lone "-" returns null because of the size check.
const TQtOption* FindQtOption(std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '-') return nullptr;
    arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
    arg = arg.substr(0, arg.find('='));
    for (const TQtOption& o : QtOptions)
        if (arg == o.Name) return &o;
    return nullptr;
}

} // namespace

bool TCommandLine::Parse(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The name is everything before '=': "--target=TRAINING8" gives the name "--target" and
        // the value "TRAINING8".
        const std::string_view name = arg.substr(0, arg.find('='));
        if (const TOption* o = FindOption(name)) {
            std::string value;
            // The argument contained '=', so the value is inline and a switch must refuse it.
            if (name.size() < arg.size()) {
                if (!o->ValueName) {
                    Error = "option '" + std::string(name) + "' takes no value";
                    return false;
                }
                value = arg.substr(name.size() + 1);
            } else if (o->ValueName) {
                // A following argument that starts with "--" counts as the next option, not a
                // value. So "--print-blank --target X" fails, while a single-dash word is accepted
                // as a value.
                if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
                    Error = "option '" + std::string(name) + "' needs a value: " + o->ValueName;
                    return false;
                }
                value = argv[++i];
            }
            // "--target=" gives an empty inline value and is refused like a missing one.
            if (o->ValueName && value.empty()) {
                Error = "option '" + std::string(name) + "' needs a value: " + o->ValueName;
                return false;
            }
            // A repeated option runs Apply again, and the later value overwrites the earlier one.
            o->Apply(*this, value);
        } else if (const TQtOption* q = FindQtOption(arg)) {
            // A Qt option's separate value is skipped unchecked. If it was the last argument, i
            // passes argc and the loop ends.
            if (q->HasValue && arg.find('=') == std::string_view::npos) ++i;
        } else if (arg.starts_with("-")) {
            Error = "unknown option '" + std::string(arg) + "'";
            return false;
        } else {
            Error = "unexpected argument '" + std::string(arg) + "'";
            return false;
        }
    }
    // Combinations are checked only after all arguments are read, so the order of options is free.
    return CheckCombination();
}

bool TCommandLine::CheckCombination() {
    // The pairing rules come before the preset lookup, so "--preset x" without --simulate reports
    // the missing --simulate.
    if (!Preset.empty() && !Simulate) {
        Error = "option '--preset' needs --simulate";
        return false;
    }
    if (!Target.empty() && PrintBlankFile.empty()) {
        Error = "option '--target' needs --print-blank";
        return false;
    }
    if (Simulate && !PrintBlankFile.empty()) {
        Error = "options '--simulate' and '--print-blank' exclude each other";
        return false;
    }
    if (!Preset.empty() && !FindSimPreset(Preset)) {
        // The message lists each known preset name, separated by spaces.
        Error = "unknown preset '" + Preset + "'; known presets:";
        for (const TSimPreset& p : SimPresets())
            Error += " " + p.Name;
        return false;
    }
    return true;
}

std::string TCommandLine::HelpText() {
    std::string text = "Usage: zr8 [OPTION]...\n"
                       "Zr8, the trainer for shooters with a ZR optical aiming sensor.\n\n";
    auto left = [](const TOption& o) {
        return std::string(o.Name) + (o.ValueName ? std::string(" ") + o.ValueName : "");
    };
    // The width is the longest "name value" text, "--print-blank FILE.pdf" at 22 characters. Each
    // help text starts two spaces after that column, so "--help" gets 22-6+2 = 18 spaces.
    size_t width = 0;
    for (const TOption& o : Options)
        width = std::max(width, left(o).size());
    for (const TOption& o : Options) {
        const std::string l = left(o);
        text += "  " + l + std::string(width - l.size() + 2, ' ') + o.Help + "\n";
    }
    text += "\nQt's own options (-platform NAME, -style NAME, ...) are accepted as well.\n";
    return text;
}
