#pragma once
#include <string>

// The program's own command-line options. Each option is one entry of the table
// in TCommandLine.cpp (name, value name, help line, what it sets). Qt's own
// options (-platform NAME, -style NAME, ...) are passed over: QApplication reads
// them. Parsing needs no Qt, so it runs before the application object exists.
struct TCommandLine {
    bool Help = false;
    std::string PrintBlankFile; // --print-blank FILE.pdf
    std::string Target;         // --target TAG (with --print-blank)
    bool Simulate = false;      // --simulate
    std::string Preset;         // --preset NAME (with --simulate)

    std::string Error; // what was wrong, when Parse returned false

    // False for an unknown option, an option without its value, a stray argument, an
    // option without the one it belongs to, or an unknown simulator preset.
    bool Parse(int argc, const char* const* argv);
    // Usage, then each option on one line.
    static std::string HelpText();

private:
    bool CheckCombination();
};
