/*
 * Holds a calculator window's field texts and the rule for writing them: write() replaces a field
 * only when its text differs, and the model's own string view then calls changed(), so an input's
 * text reaches its working value inside the write. The constructors delegate to the
 * three-reference one, and the default one binds the model's own values and strings. create(),
 * calculate() and restore() each end in writeAll(), which formats every field in kWriteOrder.
 */
#include "window_model.h"

#include <string>

namespace calculator {

// Fields 1 to 26 get their names ("Edit1" to "Edit26"), and slot 0 stays empty.
WindowModel::OwnTexts::OwnTexts(WindowModel& window) : window_(window) {
    for (std::size_t edit = 1; edit < texts.size(); ++edit)
        texts[edit] = "Edit" + std::to_string(edit);
}

std::string WindowModel::OwnTexts::text(int edit) const {
    return texts[static_cast<std::size_t>(edit)];
}

bool WindowModel::OwnTexts::shows(int edit, const std::string& text) const {
    return texts[static_cast<std::size_t>(edit)] == text;
}

void WindowModel::OwnTexts::replace(int edit, const std::string& text) {
    texts[static_cast<std::size_t>(edit)] = text;
    window_.changed(edit);
}

WindowModel::WindowModel() : WindowModel(ownWork_, ownMemory_) {}

WindowModel::WindowModel(WorkValues& work, MemoryValues& memory)
    : WindowModel(ownTexts_, work, memory) {}

WindowModel::WindowModel(FieldView& view, WorkValues& work, MemoryValues& memory)
    : work_(work), memory_(memory), view_(view) {}

void WindowModel::create() {
    setDefaults(memory_);
    restore();
}

void WindowModel::write(int edit, const std::string& text) {
    if (view_.shows(edit, text))
        return;  // an unchanged text raises no change event
    view_.replace(edit, text);
}

void WindowModel::changed(int edit) {
    // inputForEdit gives null for a result field, so writing a result field changes no value.
    if (const Input* input = inputForEdit(edit))
        applyInputText(*input, view_.text(edit), work_);
}

void WindowModel::type(std::size_t input, const std::string& text) {
    write(kInputs[input].edit, text);
}

// Each value is read at the moment of its own write: an earlier write's change
// handler may have changed it (Edit25 repeats G after Edit20).
void WindowModel::writeAll(WriteKind kind) {
    // this-> is needed because the loop variable write hides the member function.
    for (const FieldWrite& write : kWriteOrder)
        this->write(write.edit, fieldText(write, work_, kind));
}

WorkValues WindowModel::calculate() {
    calculator::calculate(work_);
    // Copied before writeAll, since writing an input field can read its rounded text back into
    // work_.
    const WorkValues computed = work_;
    writeAll(WriteKind::Calculate);
    return computed;
}

void WindowModel::memory() { remember(work_, memory_); }

void WindowModel::restore() {
    restoreInputs(memory_, work_);
    writeAll(WriteKind::Restore);
}

const FieldTexts& WindowModel::texts() const {
    // A toolkit's view is copied field by field into the mutable shown_, and the next call
    // overwrites that copy.
    if (&view_ == &ownTexts_)
        return ownTexts_.texts;
    for (std::size_t edit = 1; edit < shown_.size(); ++edit)
        shown_[edit] = view_.text(static_cast<int>(edit));
    return shown_;
}

}  // namespace calculator
