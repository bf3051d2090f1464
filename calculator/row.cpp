/*
 * Computes one row without throwing. Each input is checked in kInputs order and copied into a
 * fresh WorkValues through its member pointer, then calculate runs. The twelve results are copied
 * out through kResultValues. A refused input, a floating-point fault or no balance becomes a
 * RowOutcome, with every result set to NaN. The text helpers reuse the window's own exception
 * messages, so a batch report matches the window word for word.
 */
#include "row.h"

#include <limits>

#include "heat_balance.h"
#include "number_text.h"

namespace calculator {

using W = WorkValues;

// Member pointers in the order of kResultNames. computeRow and computeRows both read results
// through this table, so its order is the order of every published column.
const std::array<double WorkValues::*, 12> kResultValues{
    &W::ea, &W::qa, &W::Rsu, &W::Ts, &W::Lu, &W::H,
    &W::lE, &W::es, &W::qs, &W::Rn, &W::bowen, &W::evap};

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every failure path goes through here, so a caller never sees partial results left by an
// interrupted calculate.
RowOutcome fail(RowOutcome outcome, RowResults& results) {
    results.fill(kNaN);
    return outcome;
}

}  // namespace

// Only the two named faults map to their own status. InvalidOperation, and any value outside the
// enumerators, ends as InvalidOperation.
RowStatus statusOf(physics::Fault fault) {
    switch (fault) {
    case physics::Fault::DivisionByZero: return RowStatus::DivisionByZero;
    case physics::Fault::Overflow: return RowStatus::Overflow;
    case physics::Fault::InvalidOperation: break;
    }
    return RowStatus::InvalidOperation;
}

RowOutcome computeRow(const RowInputs& inputs, RowResults& results) noexcept {
    WorkValues values{};
    for (std::size_t i = 0; i < kInputs.size(); ++i) {
        // Each input is checked before it is stored, and the first refusal returns at once. For
        // example, rh = 150 gives {OutOfRange, 1}, and the inputs after it are never checked.
        if (!accepts(kInputs[i].check, inputs[i]))
            return fail({RowStatus::OutOfRange, static_cast<std::int8_t>(i)}, results);
        values.*kInputs[i].work = inputs[i];
    }
    try {
        calculate(values);
    } catch (const physics::FloatingPointError& error) {
        return fail({statusOf(error.fault())}, results);
    } catch (const physics::NoBalanceError&) {
        return fail({RowStatus::NoBalance}, results);
    }
    if (values.lE == 0.0)
        values.bowen = kNaN;
    for (std::size_t i = 0; i < kResultValues.size(); ++i)
        results[i] = values.*kResultValues[i];
    return {};
}

RowInputs defaultRowInputs() {
    RowInputs inputs{};
    for (std::size_t i = 0; i < kInputs.size(); ++i)
        inputs[i] = kInputs[i].defaultValue;
    return inputs;
}

std::string shortestText(double value) {
    std::string text;
    appendShortest(text, value);
    return text;
}

std::string_view statusName(RowStatus status) {
    switch (status) {
    case RowStatus::Balanced: return "balanced";
    case RowStatus::OutOfRange: return "out of range";
    case RowStatus::DivisionByZero: return "division by zero";
    case RowStatus::Overflow: return "overflow";
    case RowStatus::InvalidOperation: return "invalid operation";
    case RowStatus::NoBalance: return "no balance";
    case RowStatus::Missing: return "missing";
    }
    // Reached only by a value outside the named enumerators, since every one of them returns
    // above.
    return "unknown";
}

std::string faultMessage(RowStatus status) {
    switch (status) {
    case RowStatus::DivisionByZero:
        // A throwaway exception is built only for its what() text, so the message is the window's.
        return physics::FloatingPointError(physics::Fault::DivisionByZero).what();
    case RowStatus::Overflow:
        return physics::FloatingPointError(physics::Fault::Overflow).what();
    case RowStatus::InvalidOperation:
        return physics::FloatingPointError(physics::Fault::InvalidOperation).what();
    case RowStatus::NoBalance: return physics::NoBalanceError().what();
    case RowStatus::Balanced:
    case RowStatus::OutOfRange:
    case RowStatus::Missing: break;
    }
    return {};
}

std::string rowMessage(RowOutcome outcome, const RowInputs& inputs) {
    if (outcome.status != RowStatus::OutOfRange)
        return faultMessage(outcome.status);
    // This assumes outcome.input holds the index computeRow set alongside OutOfRange.
    const auto i = static_cast<std::size_t>(outcome.input);
    const double x = inputs[i];
    std::string text = std::string(kInputNames[i]) + " = " + shortestText(x);
    // True only for NaN, which gets its own wording whatever its field's check, e.g. "Ta = nan is
    // not a number".
    if (x != x)
        return text + " is not a number";
    switch (kInputs[i].check) {
    case Check::Percent: return text + " is outside 0 to 100";
    case Check::Fraction: return text + " is outside 0 to 1";
    case Check::NonNegative: return text + " is below 0";
    case Check::Positive: return text + " is not above 0";
    case Check::Any: break;
    }
    // Reached for Check::Any or an unnamed check value.
    return text + " is refused";
}

}  // namespace calculator
