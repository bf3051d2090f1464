// The native calculator's texts for points given as input texts, for the
// WebAssembly engine's test to compare with. Each line of standard input
// holds the ten input texts (Ta, rh, u, pa, albedo, ch, beta, Rs, Ld, G),
// separated by tabs; each line of output holds the twelve result texts the
// window shows after calculate (ea, qa, Rsu, Ts, Lu, H, lE, es, qs, Rn, bowen,
// evap), tab separated, or "error", a tab and the window's message.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "calculator.h"
#include "row.h"
#include "window_model.h"

namespace {

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> parts(1);
    for (const char c : line) {
        if (c == '\t')
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    return parts;
}

}  // namespace

int main() {
    using namespace calculator;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        const std::vector<std::string> texts = split(line);
        if (texts.size() != kInputs.size()) {
            std::fprintf(stderr, "window_texts: expected 10 texts in \"%s\"\n", line.c_str());
            return 2;
        }
        WindowModel window;
        window.create();
        for (std::size_t i = 0; i < kInputs.size(); ++i)
            window.type(i, texts[i]);
        std::string out;
        try {
            window.calculate();
            for (const auto value : kResultValues) {
                for (const FieldWrite& write : kWriteOrder) {
                    if (!write.input && write.value == value) {
                        if (!out.empty())
                            out.push_back('\t');
                        out.append(window.text(write.edit));
                        break;
                    }
                }
            }
        } catch (const std::exception& error) {
            out = std::string("error\t") + error.what();
        }
        std::printf("%s\n", out.c_str());
    }
    return 0;
}
