// Terravel toolkit layer: the few things the window needs of Qt beyond its
// widgets, kept in one place.
//
// - LineEditView: the window model's fields (calculator/window_model.h) as
//   QLineEdits. The model's field rule writes through Qt's own setText, whose
//   textChanged runs the field's change handler at once, nested inside it.
// - guarded: runs a handler and shows any exception that escapes it with the
//   error display, so that no exception ever reaches Qt's event loop. Every
//   handler connection and Application::notify go through it.
// - The error display is replaceable, so tests can record what it would show.
#pragma once

#include <QApplication>

#include <functional>
#include <string>

#include "window_model.h"

class QLineEdit;

namespace toolkit {

// Shows an error message to the user.
using ErrorPresenter = std::function<void(const std::string& message)>;

// The modal error box: QMessageBox::critical with the message as its text and
// no title of its own, so the application's default name stands there.
void showErrorBox(const std::string& message);

// Installs `presenter` as the error display and returns the previous one.
ErrorPresenter setErrorPresenter(ErrorPresenter presenter);

// Shows `message` with the current error display.
void presentError(const std::string& message);

// Runs `handler`; an exception escaping it is shown with the error display
// and goes no further.
void guarded(const std::function<void()>& handler);

// The window model's view of a window's QLineEdits, field number `edit`
// being field(edit). replace() is QLineEdit::setText: the field's textChanged,
// connected to its change handler, runs before it returns.
class LineEditView final : public calculator::FieldView {
public:
    explicit LineEditView(std::function<QLineEdit*(int edit)> field);
    std::string text(int edit) const override;
    bool shows(int edit, const std::string& text) const override;
    void replace(int edit, const std::string& text) override;

private:
    std::function<QLineEdit*(int edit)> field_;
};

// The application object: a QApplication whose event dispatch catches what a
// handler throws and shows it, instead of letting it unwind through Qt.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace toolkit
