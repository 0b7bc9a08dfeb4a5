/*
 * Builds the main window, mode bar and view bar forms with a bare setupUi on plain widgets and
 * checks the texts, sizes, ranges and states that call leaves behind. Two further tests construct
 * ModePanel and ViewControlPanel, so what those classes add can be told from what the forms set.
 * The tests share no widgets: each makes its own on the stack, and the Ui structs merely point at
 * children the widget owns. Tests that send clicks first show the bar and wait until it is
 * exposed.
 */
#include "testsupport.h"

#include "../gui/guitest.h"
#include "shell/modepanel.h"
#include "shell/viewcontrolpanel.h"

#include "ui_mainwindow.h"
#include "ui_modepanel.h"
#include "ui_viewcontrolpanel.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTranslator>

namespace {
// Records every lookup and answers only ("MainWindow", "Effects") with the disambiguation "name".
class RecordingTranslator : public QTranslator {
public:
    QStringList lookups;
    QString translate(const char *context, const char *source, const char *disambiguation,
                      int) const override
    {
        // A null disambiguation becomes an empty last part, so a plain lookup of the same word
        // gives "MainWindow|Effects|" and misses the comparison below.
        const QString key = QString::fromUtf8(context) + '|' + QString::fromUtf8(source) + '|'
                            + QString::fromUtf8(disambiguation ? disambiguation : "");
        // The base class declares translate() const, so recording has to cast that away; this is
        // well defined as long as the translator object itself is not const.
        const_cast<RecordingTranslator *>(this)->lookups << key;
        if (key == QLatin1String("MainWindow|Effects|name"))
            return QStringLiteral("Effekte");
        // A null string means "no translation here", and Qt then falls back to the source text. An
        // empty but non-null string would be taken as the translation and blank the label.
        return QString();
    }
    // A translator with no file loaded reports itself empty, and installTranslator() returns false
    // for an empty one.
    bool isEmpty() const override { return false; }
};
} // namespace

// The three designer forms on their own, before any owner adjusts them.
class TestForms : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { GuiTest::useDarkLook(); }

    void mainWindowTexts()
    {
        RecordingTranslator translator;
        // Has to be in place before setupUi, because the form looks up its texts during that call.
        QCoreApplication::installTranslator(&translator);
        QMainWindow window;
        Ui::MainWindow ui;
        ui.setupUi(&window);
        // The texts already set stay as they are: a plain QMainWindow has no code that translates
        // the form again when the language changes.
        QCoreApplication::removeTranslator(&translator);

        QCOMPARE(ui.action90ToTheRight->text(), QStringLiteral("90 \u00b0 to the right"));
        QCOMPARE(ui.action90ToTheLeft->text(), QStringLiteral("90 \u00b0 to the left"));
        QCOMPARE(ui.action180ToTheRight->text(), QStringLiteral("180 \u00b0 to the right"));
        // Only the lookup with the disambiguation reaches the action; the menu title has none.
        QVERIFY(translator.lookups.contains(QStringLiteral("MainWindow|Effects|name")));
        QCOMPARE(ui.actionEffects->text(), QStringLiteral("Effekte"));
        QCOMPARE(ui.menuEffects->title(), QStringLiteral("Effects"));
        QCOMPARE(ui.actionFrancais->text(), QStringLiteral("Fran\u00e7ais"));
        QCOMPARE(ui.actionCopy->shortcut(), QKeySequence(QStringLiteral("Ctrl+C")));
        QCOMPARE(ui.actionOpen->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        QVERIFY(ui.actionExit->shortcut().isEmpty());
        // setupUi names the widget itself, since the window was given no object name beforehand.
        QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(window.size(), QSize(1104, 680));
        QCOMPARE(window.minimumSize(), QSize(0, 680));
        QVERIFY(window.windowTitle().isEmpty());
        QVERIFY(!window.windowIcon().isNull());
    }

    void mainWindowStates()
    {
        QMainWindow window;
        Ui::MainWindow ui;
        ui.setupUi(&window);
        // Works in both directions: a visible action in this list must be disabled, and a visible
        // one outside it must be enabled.
        const QList<QAction *> disabledActions{
            ui.actionSave, ui.actionUndo, ui.actionRedo, ui.actionFit_in_view, ui.actionZoom_in,
            ui.actionZoom_out, ui.action100, ui.actionPrint, ui.actionSet_as_wallpaper,
            ui.actionReturn_to_original, ui.actionResize_and_save};
        // The search is recursive and also finds each submenu's own action and the separators,
        // which the next check leaves out.
        for (QAction *action : window.findChildren<QAction *>()) {
            if (action->menu() || action->isSeparator())
                continue;
            // A hidden action reports itself disabled.
            if (action->isVisible())
                QVERIFY2(action->isEnabled() == !disabledActions.contains(action),
                         qPrintable(action->objectName()));
            // An action that is not checkable reports false here, so the comparison holds for
            // hidden and plain actions too.
            QCOMPARE(action->isChecked(), action == ui.actionOptimum);
        }
        QVERIFY(!ui.menuFast_export->isEnabled());
        QVERIFY(!ui.controlWidget->isEnabled());
        QVERIFY(!ui.viewControlPanel->isEnabled());
        QVERIFY(ui.actionUse_GPU->isCheckable());
        QVERIFY(ui.actionSave->isIconVisibleInMenu());
        QVERIFY(!ui.actionPolish->isVisible());
        QVERIFY(!ui.actionSpanish->isVisible());
        QCOMPARE(ui.menubar->actions().size(), 7);
        QCOMPARE(ui.menubar->font().pointSize(), 8);
        // A maximum of 0 keeps this pane collapsed until the limit is raised.
        QCOMPARE(ui.normalViewWidget->maximumWidth(), 0);
        // Equal minimum and maximum pin the width, so a layout cannot stretch or squeeze the
        // panel.
        QCOMPARE(ui.controlWidget->minimumWidth(), 328);
        QCOMPARE(ui.controlWidget->maximumWidth(), 328);
        QCOMPARE(ui.openGLWidget->geometry(), QRect(90, 70, 61, 61));
        QVERIFY(ui.openGLWidget->parentWidget() == ui.viewWidget);

        // Without the window's own group the quality entries toggle independently.
        ui.actionNormal->trigger();
        QVERIFY(ui.actionNormal->isChecked());
        QVERIFY(ui.actionOptimum->isChecked());
    }

    void modeBarForm()
    {
        QWidget bar;
        Ui::ModePanel ui;
        ui.setupUi(&bar);
        QCOMPARE(bar.objectName(), QStringLiteral("ModePanel"));
        // The form leaves the captions blank; modePanelOwner finds "Batch processing" in the same
        // button once a ModePanel owns it.
        QVERIFY(ui.batchProcessingBtn->text().isEmpty());
        QVERIFY(ui.batchProcessingBtn->icon().isNull());
        for (QLabel *line : ui.batchProcessingBtn->findChildren<QLabel *>())
            QVERIFY(line->text().isEmpty());
        // isHidden() is asked because isVisible() is false for every child while the bar itself
        // has not been shown.
        QVERIFY(!ui.pluginButton->isHidden());
        QVERIFY(!ui.colorizeButton->isHidden());
        QVERIFY(ui.improvementsButton->isChecked());
        QCOMPARE(ui.compositionButton->minimumSize(), QSize(125, 42));
        QCOMPARE(ui.saveButton->maximumSize(), QSize(120, 37));
        QVERIFY(!ui.pluginButton->isCheckable());

        // The group buttons are radio-like siblings; a click on the checked one keeps it checked.
        bar.resize(1187, 50);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QTest::mouseClick(ui.retouchButton, Qt::LeftButton);
        QVERIFY(ui.retouchButton->isChecked());
        QVERIFY(!ui.improvementsButton->isChecked());
        QTest::mouseClick(ui.retouchButton, Qt::LeftButton);
        QVERIFY(ui.retouchButton->isChecked());

        // Extra width goes to the wide spacer; the one before Colorize stays 10.
        const int gapBefore = ui.colorizeButton->x() - ui.pluginButton->geometry().right() - 1;
        bar.resize(1600, 50);
        // Lets pending layout work finish before the positions are read again.
        QApplication::processEvents();
        QCOMPARE(ui.colorizeButton->x() - ui.pluginButton->geometry().right() - 1, gapBefore);
        QCOMPARE(gapBefore, 10);
    }

    void viewBarForm()
    {
        QWidget bar;
        Ui::ViewControlPanel ui;
        ui.setupUi(&bar);
        QCOMPARE(ui.zoomSlider->minimum(), -100);
        QCOMPARE(ui.zoomSlider->maximum(), 100);
        QCOMPARE(ui.zoomSpinBox->minimum(), 0.0);
        // The toolkit's default range, rounded to the form's 0 decimals.
        QCOMPARE(ui.zoomSpinBox->maximum(), 100.0);
        QCOMPARE(ui.zoomSpinBox->suffix(), QStringLiteral("%"));
        QCOMPARE(ui.leftFileButton->shortcut(), QKeySequence(Qt::Key_Left));
        QCOMPARE(ui.rightFileButton->shortcut(), QKeySequence(Qt::Key_Right));
        QVERIFY(ui.fileButton->isCheckable() && !ui.fileButton->isChecked());
        QVERIFY(ui.splitViewButton->isCheckable() && !ui.splitViewButton->isChecked());

        bar.resize(1218, 44);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // Minimum 37 wins over maximum 36.
        QCOMPARE(ui.fileButton->size(), QSize(37, 36));
        QCOMPARE(ui.leftFileButton->size(), QSize(37, 36));

        // Neither wheel nor arrow keys change the zoom box: its step is 0.
        ui.zoomSpinBox->setValue(42);
        ui.zoomSpinBox->setFocus();
        GuiTest::sendWheel(ui.zoomSpinBox, 120);
        GuiTest::sendWheel(ui.zoomSpinBox, -120);
        QTest::keyClick(ui.zoomSpinBox, Qt::Key_Up);
        QTest::keyClick(ui.zoomSpinBox, Qt::Key_Down);
        QCOMPARE(ui.zoomSpinBox->value(), 42.0);
    }

    void modePanelOwner()
    {
        ModePanel panel;
        // A reference to the panel's own form, so the checks see the widgets as the constructor
        // left them.
        Ui::ModePanel &ui = *panel.form();
        QStringList lines;
        for (QLabel *line : ui.batchProcessingBtn->findChildren<QLabel *>())
            lines << line->text();
        // The parentheses keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(lines, (QStringList{"Batch processing", QString()}));
        QVERIFY(ui.pluginButton->isHidden());
        QVERIFY(ui.colorizeButton->isHidden());

        panel.setGroupButtonsEnabled(false);
        // The hidden plugin button can be included, since a widget, unlike an action, does not
        // become disabled by being hidden.
        for (QPushButton *b : {ui.improvementsButton, ui.compositionButton, ui.retouchButton,
                               ui.effectsButton, ui.decorButton, ui.pluginButton, ui.printButton})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(!ui.saveButton->isEnabled());
        QVERIFY(ui.batchProcessingBtn->isEnabled());
        QVERIFY(ui.colorizeButton->isEnabled());
        // Needed before the clicks below: a disabled button emits no clicked signal.
        panel.setGroupButtonsEnabled(true);
        QVERIFY(ui.saveButton->isEnabled());

        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QSignalSpy save(&panel, &ModePanel::saveButtonClicked);
        QSignalSpy print(&panel, &ModePanel::printButtonClicked);
        QTest::mouseClick(ui.saveButton, Qt::LeftButton);
        QTest::mouseClick(ui.printButton, Qt::LeftButton);
        QCOMPARE(save.count(), 1);
        QCOMPARE(print.count(), 1);
    }

    void viewPanelFileButton()
    {
        ViewControlPanel panel;
        QSignalSpy pressed(&panel, &ViewControlPanel::fileButtonPressed);
        QPushButton *button = panel.findChild<QPushButton *>(QStringLiteral("fileButton"));
        panel.setFileButtonChecked(true);
        QVERIFY(button->isChecked());
        QCOMPARE(button->toolTip(), QStringLiteral("Hide panel with photo"));
        panel.setFileButtonChecked(false);
        QVERIFY(!button->isChecked());
        QCOMPARE(button->toolTip(), QStringLiteral("Show other photos from the folder"));
        // Setting the state from code must not look like a press by the user, so neither call may
        // emit the signal.
        QCOMPARE(pressed.count(), 0);
        // Signals left blocked on the button would also silence the user's later clicks.
        QVERIFY(!button->signalsBlocked());
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a source file rather
// than a header.
TESSARO_TEST_MAIN(TestForms)
#include "tst_forms.moc"
