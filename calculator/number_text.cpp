#include "number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// Dragonbox (Junekey Jeon's shortest binary-to-decimal conversion) as {fmt}
// ships it, compiled into this file only; nothing else of {fmt} is used.
#define FMT_HEADER_ONLY
// Natively, the whole table of powers of ten (about 10 KB) rather than a
// compressed one that each conversion has to expand with more
// multiplications; the browser downloads every byte, and keeps the compressed
// one (the digits are the same either way).
#if !defined(__wasm__)
#define FMT_USE_FULL_CACHE_DRAGONBOX 1
#endif
#if defined(__wasm__)
// WebAssembly multiplies 128-bit numbers through a library call; Dragonbox's
// own 64 x 64 -> 128-bit product in 32-bit halves is faster there (the digits
// are the same: the arithmetic is exact either way).
#define FMT_USE_INT128 0
#endif
#define FMT_STATIC_THOUSANDS_SEPARATOR ','
#include <fmt/format.h>

// Eisel and Lemire's correctly rounded decimal to double, with its own exact
// fallback: the algorithm of libstdc++'s std::from_chars, and many times
// faster than a C library's strtod where that computes in software long
// double (Emscripten's musl).
#include <fast_float/fast_float.h>

#include "calculator.h"

namespace calculator {

namespace {

// "00", "01", ... "99".
constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// "inf", "-inf", "nan" or "-nan" written at `text`; its end.
char* writeNonFinite(char* text, double value) {
    if (std::signbit(value))
        *text++ = '-';
    return std::copy_n(std::isnan(value) ? "nan" : "inf", 3, text);
}

bool appendNonFinite(std::string& out, double value) {
    if (std::isfinite(value))
        return false;
    char text[4];
    out.append(text, static_cast<std::size_t>(writeNonFinite(text, value) - text));
    return true;
}

// An unsigned integer of any size, in base 2^32, least significant limb
// first; just what exact fixed-point rounding needs.
class BigInteger {
public:
    explicit BigInteger(std::uint64_t value) {
        limbs_.push_back(static_cast<std::uint32_t>(value));
        limbs_.push_back(static_cast<std::uint32_t>(value >> 32));
        trim();
    }

    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0)
            limbs_.push_back(static_cast<std::uint32_t>(carry));
    }

    void multiplyByPowerOfTen(int exponent) {
        for (; exponent >= 9; exponent -= 9)
            multiply(1000000000u);
        static constexpr std::uint32_t kPowers[] = {1,      10,      100,      1000,     10000,
                                                    100000, 1000000, 10000000, 100000000};
        if (exponent > 0)
            multiply(kPowers[exponent]);
    }

    void shiftLeft(int bits) {
        const auto limbs = static_cast<std::size_t>(bits / 32);
        const int rest = bits % 32;
        if (rest != 0) {
            std::uint32_t carry = 0;
            for (std::uint32_t& limb : limbs_) {
                const std::uint32_t next = limb >> (32 - rest);
                limb = (limb << rest) | carry;
                carry = next;
            }
            if (carry != 0)
                limbs_.push_back(carry);
        }
        limbs_.insert(limbs_.begin(), limbs, 0u);
    }

    // Divides by 2^bits, rounding to nearest, a tie to even.
    void shiftRightRounded(int bits) {
        const bool half = bit(bits - 1);
        bool below = false;
        for (int b = 0; b < bits - 1 && !below; b += 32) {
            const auto index = static_cast<std::size_t>(b / 32);
            if (index >= limbs_.size())
                break;
            std::uint32_t limb = limbs_[index];
            const int count = bits - 1 - b;
            if (count < 32)
                limb &= (std::uint32_t{1} << count) - 1;
            below = limb != 0;
        }
        const auto limbs = static_cast<std::size_t>(bits / 32);
        if (limbs >= limbs_.size()) {
            limbs_.assign(1, 0u);
        } else {
            limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(limbs));
            const int rest = bits % 32;
            if (rest != 0) {
                for (std::size_t i = 0; i < limbs_.size(); ++i) {
                    const std::uint32_t next = i + 1 < limbs_.size() ? limbs_[i + 1] : 0u;
                    limbs_[i] = (limbs_[i] >> rest) | (next << (32 - rest));
                }
            }
        }
        trim();
        if (half && (below || (limbs_[0] & 1u) != 0))
            addOne();
    }

    // The decimal digits, "0" for zero.
    std::string decimal() const {
        std::vector<std::uint32_t> rest = limbs_;
        std::vector<std::uint32_t> groups;  // nine digits each, least significant first
        while (rest.size() > 1 || rest[0] != 0) {
            std::uint64_t remainder = 0;
            for (std::size_t i = rest.size(); i-- > 0;) {
                const std::uint64_t current = (remainder << 32) | rest[i];
                rest[i] = static_cast<std::uint32_t>(current / 1000000000u);
                remainder = current % 1000000000u;
            }
            while (rest.size() > 1 && rest.back() == 0)
                rest.pop_back();
            groups.push_back(static_cast<std::uint32_t>(remainder));
        }
        if (groups.empty())
            return "0";
        std::string text = std::to_string(groups.back());
        for (std::size_t g = groups.size() - 1; g-- > 0;) {
            char digits[9];
            std::uint32_t group = groups[g];
            for (int d = 8; d >= 0; --d) {
                digits[d] = static_cast<char>('0' + group % 10);
                group /= 10;
            }
            text.append(digits, 9);
        }
        return text;
    }

private:
    bool bit(int index) const {
        if (index < 0)
            return false;
        const auto limb = static_cast<std::size_t>(index / 32);
        return limb < limbs_.size() && ((limbs_[limb] >> (index % 32)) & 1u) != 0;
    }

    void addOne() {
        for (std::uint32_t& limb : limbs_)
            if (++limb != 0)
                return;
        limbs_.push_back(1);
    }

    void trim() {
        while (limbs_.size() > 1 && limbs_.back() == 0)
            limbs_.pop_back();
    }

    std::vector<std::uint32_t> limbs_;
};

bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a')
                                                         : text[i];
        if (c != lower[i])
            return false;
    }
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The grammar readDecimal accepts, after the optional minus.
bool isNumberText(std::string_view text) {
    if (equalsIgnoringCase(text, "inf") || equalsIgnoringCase(text, "infinity") ||
        equalsIgnoringCase(text, "nan"))
        return true;
    if (text.size() >= 5 && equalsIgnoringCase(text.substr(0, 3), "nan") && text[3] == '(' &&
        text.back() == ')') {
        for (const char c : text.substr(4, text.size() - 5))
            if (!isDigit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '_')
                return false;
        return true;
    }
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.')
        ++i;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (digits == 0)
        return false;
    if (i == text.size())
        return true;
    if (text[i] != 'e' && text[i] != 'E')
        return false;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i == text.size())
        return false;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i == text.size();
}

}  // namespace

void appendFixed(std::string& out, double value, int decimals) {
    if (appendNonFinite(out, value))
        return;
    if (decimals < 0)
        decimals = 6;  // as printf takes a negative precision
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;
    if (biased != 0) {
        significand |= std::uint64_t{1} << 52;
        exponent = biased - 1075;
    }
    // value * 10^decimals = significand * 10^decimals * 2^exponent, rounded
    // to an integer. Values of the size results have, with a few decimals,
    // fit 128 bits.
    if (decimals <= 19 && exponent <= 0 && exponent > -128) {
        std::uint64_t power = 1;
        for (int d = 0; d < decimals; ++d)
            power *= 10;
        const unsigned __int128 product = static_cast<unsigned __int128>(significand) * power;
        const int shift = -exponent;
        unsigned __int128 rounded = product >> shift;
        if (shift > 0) {
            const unsigned __int128 rest = product & ((static_cast<unsigned __int128>(1) << shift) - 1);
            const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
            if (rest > half || (rest == half && (rounded & 1) != 0))
                ++rounded;
        }
        if ((rounded >> 64) == 0) {
            char digits[24];
            char* first = digits + sizeof digits;
            auto rest = static_cast<std::uint64_t>(rounded);
            const auto fraction = static_cast<std::ptrdiff_t>(decimals);
            do {
                *--first = static_cast<char>('0' + rest % 10);
                rest /= 10;
            } while (rest != 0 || digits + sizeof digits - first <= fraction);
            if (std::signbit(value))
                out.push_back('-');
            const char* point = digits + sizeof digits - fraction;
            out.append(first, static_cast<std::size_t>(point - first));
            if (fraction > 0) {
                out.push_back('.');
                out.append(point, static_cast<std::size_t>(fraction));
            }
            return;
        }
    }
    BigInteger scaled(significand);
    scaled.multiplyByPowerOfTen(decimals);
    if (exponent >= 0)
        scaled.shiftLeft(exponent);
    else
        scaled.shiftRightRounded(-exponent);
    std::string digits = scaled.decimal();
    const auto fraction = static_cast<std::size_t>(decimals);
    if (digits.size() <= fraction)
        digits.insert(0, fraction + 1 - digits.size(), '0');
    if (std::signbit(value))
        out.push_back('-');
    out.append(digits, 0, digits.size() - fraction);
    if (fraction > 0) {
        out.push_back('.');
        out.append(digits, digits.size() - fraction, fraction);
    }
}

char* writeShortest(char* text, double value) {
    if (!std::isfinite(value))
        return writeNonFinite(text, value);
    char* end = text;
    if (std::signbit(value))
        *end++ = '-';
    if (value == 0.0) {
        *end++ = '0';
        return end;
    }
    const auto decimal = fmt::detail::dragonbox::to_decimal(std::fabs(value));
    std::uint64_t significand = decimal.significand;
    int exponent = decimal.exponent;  // value = significand * 10^exponent
    while (significand % 10 == 0) {
        significand /= 10;
        ++exponent;
    }
    // The digits, two at a time from a table, in 32-bit arithmetic below
    // 10^8 (WebAssembly divides 64-bit numbers slowly); eight digits as two
    // halves of four, so that their divisions do not wait on each other.
    char digits[24];
    char* first = digits + sizeof digits;
    const auto pair = [&first](std::uint32_t twoDigits) {
        first -= 2;
        std::memcpy(first, kDigitPairs + 2 * twoDigits, 2);
    };
    while (significand >= 100000000) {
        const auto group = static_cast<std::uint32_t>(significand % 100000000);
        significand /= 100000000;
        const std::uint32_t high = group / 10000;
        const std::uint32_t low = group % 10000;
        pair(low % 100);
        pair(low / 100);
        pair(high % 100);
        pair(high / 100);
    }
    auto rest = static_cast<std::uint32_t>(significand);
    for (; rest >= 100; rest /= 100)
        pair(rest % 100);
    if (rest >= 10)
        pair(rest);
    else
        *--first = static_cast<char>('0' + rest);
    const int count = static_cast<int>(digits + sizeof digits - first);
    const int scientific = exponent + count - 1;  // value = d.ddd * 10^scientific
    const int magnitude = scientific < 0 ? -scientific : scientific;
    const int scientificLength = count + (count > 1 ? 1 : 0) + 2 + (magnitude >= 100 ? 3 : 2);
    const int fixedLength = exponent >= 0      ? count + exponent
                            : scientific >= 0  ? count + 1
                                               : count + 1 - scientific;
    if (fixedLength <= scientificLength) {
        if (exponent > 0) {
            // Digits and zeros would be as long as the whole number, and
            // std::to_chars takes the closest of equally short texts: the
            // double's exact integer value (below 10^23: as short as the
            // scientific text).
            std::string whole;
            appendFixed(whole, std::fabs(value), 0);
            return std::copy(whole.begin(), whole.end(), end);
        }
        if (exponent == 0) {
            end = std::copy(first, first + count, end);
        } else if (scientific >= 0) {
            end = std::copy(first, first + scientific + 1, end);
            *end++ = '.';
            end = std::copy(first + scientific + 1, first + count, end);
        } else {
            *end++ = '0';
            *end++ = '.';
            end = std::fill_n(end, -scientific - 1, '0');
            end = std::copy(first, first + count, end);
        }
        return end;
    }
    *end++ = first[0];
    if (count > 1) {
        *end++ = '.';
        end = std::copy(first + 1, first + count, end);
    }
    *end++ = 'e';
    *end++ = scientific < 0 ? '-' : '+';
    if (magnitude >= 100)
        *end++ = static_cast<char>('0' + magnitude / 100);
    *end++ = static_cast<char>('0' + magnitude / 10 % 10);
    *end++ = static_cast<char>('0' + magnitude % 10);
    return end;
}

void appendShortest(std::string& out, double value) {
    char text[kShortestChars];
    out.append(text, static_cast<std::size_t>(writeShortest(text, value) - text));
}

bool readDecimal(std::string_view text, double& value) {
    // A table's plain decimals: what fast_float reads to the end from a digit
    // or a full stop is a text of the grammar below, and the same value.
    const std::size_t lead = text.starts_with('-') ? 1 : 0;
    if (text.size() > lead && (isDigit(text[lead]) || text[lead] == '.')) {
        const auto [end, error] =
            fast_float::from_chars(text.data(), text.data() + text.size(), value);
        if (end == text.data() + text.size() && error == std::errc{})
            return true;
    }
    const std::string_view number = text.starts_with('-') ? text.substr(1) : text;
    if (!isNumberText(number))
        return false;
    const auto [end, error] = fast_float::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size() || error != std::errc{})
        value = readNumber(text);  // "nan(chars)", which it leaves to the C library
    return true;
}

}  // namespace calculator
