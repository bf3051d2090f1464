// The toolkit layer: the window model's field rule through QLineEdit, the
// catch around every handler and the application's event dispatch, and the
// error box itself.
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

#include <stdexcept>

#include "window_test.h"

class ToolkitTest : public QObject {
    Q_OBJECT

private slots:
    void fieldRuleAsTheModel_data();
    void fieldRuleAsTheModel();
    void guardedShowsWhatEscapes_data();
    void guardedShowsWhatEscapes();
    void eventDispatchCatches();
    void errorBox();
};

// One table of writes, played on the real window (the model over its
// QLineEdits, Qt's setText running the change handlers) and on the model
// with texts of its own: after each write both show the same 26 texts and
// hold the same working values, and the Qt field raised textChanged exactly
// when its text changed. Edit 0 stands for "calculate", -1 for "restore".
void ToolkitTest::fieldRuleAsTheModel_data() {
    QTest::addColumn<QList<int>>("edits");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("the shown text again: nothing")
        << QList<int>{1, 7, 10} << QStringList{"15.0", "0.10", "***"};
    QTest::newRow("new input texts, taken or refused")
        << QList<int>{1, 2, 3, 4, 2} << QStringList{"15.5", "150", "-1", "0", "99.5"};
    QTest::newRow("equal as numbers, not as texts") << QList<int>{7, 7} << QStringList{"0.120", "0.12"};
    QTest::newRow("result fields have no handler") << QList<int>{5, 10, 26} << QStringList{"1", "x", ""};
    QTest::newRow("junk, empty and non-ASCII texts")
        << QList<int>{20, 20, 13, 14} << QStringList{"", "12abc", "1,5", "\u00e9 3"};
    QTest::newRow("commands after writes")
        << QList<int>{8, 0, 9, -1, 20, 0}
        << QStringList{"0.0012345", "", "0.5", "", "-75", ""};
}

void ToolkitTest::fieldRuleAsTheModel() {
    QFETCH(QList<int>, edits);
    QFETCH(QStringList, texts);
    calculator::Work = {};
    calculator::Memory = {};
    TForm1 form;
    toolkit::LineEditView view([&form](int edit) { return form.editField(edit); });
    calculator::WindowModel qt(view, calculator::Work, calculator::Memory);
    calculator::WindowModel model;
    model.create();
    for (qsizetype i = 0; i < edits.size(); ++i) {
        const int edit = edits[i];
        const std::string text = texts[i].toStdString();
        const QString what = QStringLiteral("write %1 of Edit%2").arg(i + 1).arg(edit);
        if (edit == 0) {
            qt.calculate();
            model.calculate();
        } else if (edit < 0) {
            qt.restore();
            model.restore();
        } else {
            QSignalSpy changes(form.editField(edit), &QLineEdit::textChanged);
            const bool differs = model.text(edit) != text;
            qt.write(edit, text);
            model.write(edit, text);
            QVERIFY2(changes.count() == (differs ? 1 : 0), qPrintable(what));
        }
        for (int field = 1; field <= 26; ++field)
            QVERIFY2(form.editField(field)->text().toStdString() == model.text(field),
                     qPrintable(what + QStringLiteral(": Edit%1").arg(field)));
        QVERIFY2(window_test::sameBits(calculator::Work, model.work()), qPrintable(what));
    }
}

void ToolkitTest::guardedShowsWhatEscapes_data() {
    QTest::addColumn<int>("thrown");
    QTest::addColumn<QString>("shown");
    QTest::newRow("std::exception") << 0 << "floating-point overflow";
    QTest::newRow("anything else") << 1 << "unknown error";
}

void ToolkitTest::guardedShowsWhatEscapes() {
    QFETCH(int, thrown);
    QFETCH(QString, shown);
    std::vector<std::string> messages;
    const auto previous = toolkit::setErrorPresenter(
        [&](const std::string& message) { messages.push_back(message); });
    toolkit::guarded([&] {
        if (thrown == 0)
            throw std::overflow_error("floating-point overflow");
        throw 42;
    });
    toolkit::setErrorPresenter(previous);
    QCOMPARE(messages, std::vector<std::string>{shown.toStdString()});
}

// What an event handler throws stops in Application::notify, shown, and the
// dispatch returns normally.
void ToolkitTest::eventDispatchCatches() {
    class Throwing : public QObject {
    public:
        bool event(QEvent*) override { throw std::runtime_error("handler failed"); }
    } receiver;
    std::vector<std::string> messages;
    const auto previous = toolkit::setErrorPresenter(
        [&](const std::string& message) { messages.push_back(message); });
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&receiver, &event);
    toolkit::setErrorPresenter(previous);
    QCOMPARE(messages, std::vector<std::string>{"handler failed"});
}

// The default display: a modal critical message box with the message as its
// text and no title of the program's own.
void ToolkitTest::errorBox() {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        box->accept();
    });
    toolkit::presentError("floating-point division by zero");
    QCOMPARE(text, QStringLiteral("floating-point division by zero"));
    QCOMPARE(icon, QMessageBox::Critical);
    QVERIFY(title.isEmpty());
}

TERRAVEL_WINDOW_TEST_MAIN(ToolkitTest)
#include "toolkit_test.moc"
