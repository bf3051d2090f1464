// The calculator window without its toolkit: the texts of its 26 edit
// fields, the rule by which the program writes them, the input fields' change
// handlers and the "calculate", "memory" and "restore" commands. The Qt window
// (app/), the page's engine (web/wasm/engine.cpp) and the fuzzer all run it.
//
// The field rule: writing the text a field already shows does nothing;
// writing any other text replaces it and runs the field's change handler at
// once, nested inside the write. An input field's change handler reads the
// field's new text into its working value when the field's check accepts it
// (applyInputText); a result field has none.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "calculator.h"

namespace calculator {

// The texts of the edit fields, by field number (Edit1 = 1; [0] unused).
using FieldTexts = std::array<std::string, 27>;

// Where a window shows its fields' texts: the model's own strings, or a
// toolkit's widgets (app/toolkit.h). Fields are numbered as the window
// numbers them, Edit1 = 1.
class FieldView {
public:
    virtual ~FieldView() = default;
    // The text field `edit` shows, in UTF-8.
    virtual std::string text(int edit) const = 0;
    // True when field `edit` shows exactly `text`.
    virtual bool shows(int edit, const std::string& text) const = 0;
    // Shows `text`, which differs from what field `edit` shows; the field's
    // change handler (WindowModel::changed) has run when this returns.
    virtual void replace(int edit, const std::string& text) = 0;
};

class WindowModel {
public:
    // A window of its own: its own working and remembered values (all 0.0)
    // and texts, each field showing its name ("Edit1") until create().
    WindowModel();
    // A window over the given values, keeping its texts itself (the page's).
    WindowModel(WorkValues& work, MemoryValues& memory);
    // A window over the given values whose texts `view` shows (a toolkit's).
    WindowModel(FieldView& view, WorkValues& work, MemoryValues& memory);
    WindowModel(const WindowModel&) = delete;
    WindowModel& operator=(const WindowModel&) = delete;

    // The window's creation: remembered inputs to their defaults, then restore.
    void create();

    // The field rule (above): the one way the program writes a field.
    void write(int edit, const std::string& text);

    // The change handler of field `edit`, which the write of a new text runs.
    void changed(int edit);

    // The user sets the text of input field kInputs[input] (a write).
    void type(std::size_t input, const std::string& text);

    // "calculate": computes the twelve results, then writes the 26 fields in
    // kWriteOrder. Returns the working values as the computation left them,
    // before the writes fed rounded texts back into the inputs. Throws
    // physics::Error, leaving every field as it was, when the computation
    // fails.
    WorkValues calculate();

    // "memory": the working inputs remembered; no field is written.
    void memory();

    // "restore": the remembered inputs into the working inputs, then the 26
    // writes (every result field hidden).
    void restore();

    // The texts the fields show.
    std::string text(int edit) const { return view_.text(edit); }
    const FieldTexts& texts() const;

    const WorkValues& work() const { return work_; }
    const MemoryValues& remembered() const { return memory_; }

private:
    // The fields of a window without a toolkit: strings.
    class OwnTexts final : public FieldView {
    public:
        explicit OwnTexts(WindowModel& window);
        std::string text(int edit) const override;
        bool shows(int edit, const std::string& text) const override;
        void replace(int edit, const std::string& text) override;
        FieldTexts texts;

    private:
        WindowModel& window_;
    };

    void writeAll(WriteKind kind);

    WorkValues ownWork_{};
    MemoryValues ownMemory_{};
    OwnTexts ownTexts_{*this};
    WorkValues& work_;
    MemoryValues& memory_;
    FieldView& view_;
    mutable FieldTexts shown_;  // texts() of a toolkit's window
};

}  // namespace calculator
