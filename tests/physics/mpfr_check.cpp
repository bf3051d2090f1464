// Checks the 10^x, log10 x and x^y lines of physics_bits' output against MPFR:
// each printed result must be the correctly rounded (to nearest) double.
//
//   physics_bits | mpfr_check            or   mpfr_check FILE
//
// Reads the lines "<kind>.exp10 X -> R", "<kind>.log10 X -> R" and
// "<kind>.pow X Y -> R" (bits in hex, see physics_bits.cpp), ignores the
// others, prints the count checked and every line that differs, and exits 0
// only when some lines were checked and none differed. Native only: the other
// platforms' outputs are compared with this one bit for bit.
#include <mpfr.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool parseBits(const std::string& text, double& x) {
    if (text == "nan") {
        x = std::nan("");
        return true;
    }
    if (text.size() != 16)
        return false;
    char* end = nullptr;
    const std::uint64_t bits = std::strtoull(text.c_str(), &end, 16);
    if (*end != '\0')
        return false;
    std::memcpy(&x, &bits, sizeof x);
    return true;
}

// The correctly rounded binary64 result of f: 53 bits, the double's exponent
// range, subnormals rounded once.
template <class F>
double correctlyRounded(F&& f) {
    mpfr_t r;
    mpfr_init2(r, 53);
    const int inexact = f(r);
    const int rangeInexact = mpfr_check_range(r, inexact, MPFR_RNDN);
    mpfr_subnormalize(r, rangeInexact, MPFR_RNDN);
    const double d = mpfr_get_d(r, MPFR_RNDN);
    mpfr_clear(r);
    return d;
}

double reference(const std::string& function, const std::vector<double>& args) {
    mpfr_t x, y;
    mpfr_init2(x, 53);
    mpfr_init2(y, 53);
    mpfr_set_d(x, args[0], MPFR_RNDN);
    double result;
    if (function == "exp10") {
        result = correctlyRounded([&](mpfr_t r) { return mpfr_exp10(r, x, MPFR_RNDN); });
    } else if (function == "log10") {
        result = correctlyRounded([&](mpfr_t r) { return mpfr_log10(r, x, MPFR_RNDN); });
    } else {
        mpfr_set_d(y, args[1], MPFR_RNDN);
        result = correctlyRounded([&](mpfr_t r) { return mpfr_pow(r, x, y, MPFR_RNDN); });
    }
    mpfr_clear(x);
    mpfr_clear(y);
    return result;
}

bool sameBits(double a, double b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // binary64: the smallest subnormal is 2^-1074 = 0.1 * 2^-1073 in MPFR's
    // convention, the largest finite number below 2^1024.
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);

    std::ifstream file;
    if (argc > 1) {
        file.open(argv[1]);
        if (!file) {
            std::cerr << "mpfr_check: cannot read " << argv[1] << '\n';
            return 2;
        }
    }
    std::istream& in = argc > 1 ? file : std::cin;

    std::map<std::string, long> checked, differed;
    long malformed = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        const auto dot = name.find('.');
        if (dot == std::string::npos)
            continue;
        const std::string function = name.substr(dot + 1);
        const std::size_t arity = function == "pow" ? 2 : 1;
        if (function != "exp10" && function != "log10" && function != "pow")
            continue;
        std::vector<double> args(arity);
        std::string word, arrow, resultText;
        bool ok = true;
        for (double& a : args)
            ok = ok && (words >> word) && parseBits(word, a);
        double printed = 0.0;
        ok = ok && (words >> arrow) && arrow == "->" && (words >> resultText) &&
             parseBits(resultText, printed) && !(words >> word);
        if (!ok) {
            ++malformed;
            std::cout << "malformed: " << line << '\n';
            continue;
        }
        ++checked[name];
        const double expected = reference(function, args);
        if (!sameBits(printed, expected)) {
            ++differed[name];
            std::printf("differs: %s   MPFR: %a, printed: %a\n", line.c_str(), expected, printed);
        }
    }

    long total = 0, totalDiffered = 0;
    for (const auto& [name, count] : checked) {
        std::printf("%s: %ld checked against MPFR, %ld differ\n", name.c_str(), count,
                    differed[name]);
        total += count;
        totalDiffered += differed[name];
    }
    if (total == 0)
        std::puts("no line of 10^x, log10 x or x^y to check");
    return total > 0 && totalDiffered == 0 && malformed == 0 ? 0 : 1;
}
