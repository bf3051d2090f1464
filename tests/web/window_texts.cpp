// The native calculator's texts for points given as input texts, for the
// WebAssembly engine's test to compare with. Each line of standard input
// holds the ten input texts (Ta, rh, u, pa, albedo, ch, beta, Rs, Ld, G),
// separated by tabs; each line of output holds the twelve result texts the
// window shows after calculate (ea, qa, Rsu, Ts, Lu, H, lE, es, qs, Rn, bowen,
// evap), tab separated, or "error", a tab and the window's message.
//
// window_texts --search: for each line, the passes of the surface temperature
// search as getTs reports them to an observer, one a line (its number, the
// trial Ts, the residual and the step, each the shortest text that reads back
// to its value, tab separated), then an empty line.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "calculator.h"
#include "heat_balance.h"
#include "number_text.h"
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

// The passes of the search for these working values, as the page lists them.
std::string searchPasses(calculator::WorkValues work) {
    std::string out;
    try {
        const double Q = calculator::prepareSearch(work);
        double Lu = 0.0, H = 0.0, lE = 0.0;
        physics::getTs(Q, work.u, work.Ta, work.qa, work.pa, work.ch, work.beta, Lu, H, lE,
                       [&out](const physics::TsPass& pass) {
                           out += std::to_string(pass.pass);
                           for (const double value : {pass.Ts, pass.R, pass.step}) {
                               out.push_back('\t');
                               calculator::appendShortest(out, value);
                           }
                           out.push_back('\n');
                       });
    } catch (const std::exception& error) {
        out += std::string("error\t") + error.what() + "\n";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace calculator;
    const bool search = argc > 1 && std::strcmp(argv[1], "--search") == 0;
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
        if (search) {
            std::printf("%s\n", searchPasses(window.work()).c_str());
            continue;
        }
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
