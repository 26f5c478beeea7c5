// varnel-symbolize: names the code behind the module's addresses in text, for the varnel-host
// script, which passes each of the Windows engine's messages through it.
//
//   varnel-symbolize [--symbols FILE] PLUGIN.dll < text
//
// Each line of standard input is written to standard output with every "RVA 0x..." and
// "module+0x..." that lies in the module's code followed by its function and, where known, its
// file and line (AddressText.h). A module that cannot be read leaves the text as it is.
#include "AddressText.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    std::string symbolsPath;
    std::string modulePath;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--symbols" && i + 1 < argc) {
            symbolsPath = argv[++i];
        } else if (modulePath.empty() && !argument.empty() && argument[0] != '-') {
            modulePath = argument;
        } else {
            std::cerr << "varnel-symbolize: error: usage: varnel-symbolize [--symbols FILE] PLUGIN.dll < text\n";
            return 2;
        }
    }
    if (modulePath.empty()) {
        std::cerr << "varnel-symbolize: error: no plug-in given; usage: varnel-symbolize [--symbols FILE] PLUGIN.dll < "
                     "text\n";
        return 2;
    }
    const varnel::symbols::ModuleSymbols symbols = varnel::symbols::ModuleSymbols::Open(modulePath, symbolsPath);
    std::string line;
    while (std::getline(std::cin, line)) std::cout << varnel::symbols::NameCodeAddresses(line, symbols) << '\n';
    return 0;
}
