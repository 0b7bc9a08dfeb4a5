// Undo and redo around the edits that replace or patch the picture, as the user makes them in the
// real window: RESTORE, colorize, a patch and a spot removal, each as the first edit and after two
// slider edits. Every step comes back with its picture and its sliders, and Undo and Redo are lit
// exactly when there is a step to go to. Without a photo nothing of the kind looks ready.
#include "testsupport.h"
#include "mainwindowfixture.h"
#include "modalanswer.h"

#include "../algorithms/pluginfixture.h"
#include "../gui/guitest.h"

#include "app/globals.h"
#include "presets/document.h"
#include "gpu/cpuview.h"
#include "gui/yesnodialog.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/labelwidget.h"
#include "panels/retouchwidget.h"
#include "panels/stickerwidget.h"
#include "shell/modepanel.h"
#include "shell/savedialog.h"
#include "shell/viewcontrolpanel.h"
#include "tools/label.h"
#include "tools/toolset.h"

#include "ui_mainwindow.h"
#include "ui_modepanel.h"
#include "ui_savedialog.h"
#include "ui_viewcontrolpanel.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QRadioButton>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QWindow>

#include <functional>

#include <algorithm>
#include <memory>

namespace {

// What the user can tell one step from another by.
struct Step {
    int exposure = 0;
    int saturation = 0;
    int tint = 0;
    uint picture = 0;
    int patches = 0;
    int spots = 0;

    bool operator==(const Step &o) const
    {
        return exposure == o.exposure && saturation == o.saturation && tint == o.tint && picture == o.picture
            && patches == o.patches && spots == o.spots;
    }
    QString text() const
    {
        return QStringLiteral("exposure %1, saturation %2, tint %3, picture %4, patches %5, spots %6")
            .arg(exposure).arg(saturation).arg(tint).arg(picture, 0, 16).arg(patches).arg(spots);
    }
};

uint pictureHash(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    uint hash = 0;
    for (int y = 0; y < rgb.height(); ++y)
        hash = qHash(QByteArray::fromRawData(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3),
                     hash);
    return hash;
}

} // namespace

class TestHistorySteps : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;

    Engine *engine() const { return Engine::instance(); }
    Document *doc() const { return engine()->currentDocument(); }
    Ui::MainWindow *form() const { return window->form(); }
    QSlider *slider(const char *name) const { return GuiTest::child<QSlider>(window->colorCorrectionWidget, name); }

    void settle() { MainWindowStage::settle(); }

    Step current() const
    {
        Step step;
        step.exposure = slider("exposureSlider")->value();
        step.saturation = slider("saturationSlider")->value();
        step.tint = slider("tintSlider")->value();
        step.picture = pictureHash(doc()->preset.mainImg);
        step.patches = doc()->preset.patchPreset.size();
        step.spots = doc()->preset.spotRemovalPreset.size();
        return step;
    }

    // Both the menu actions and the buttons under the view.
    void checkButtons(bool undo, bool redo, const QString &where)
    {
        Ui::ViewControlPanel *panel = form()->viewControlPanel->form();
        QVERIFY2(form()->actionUndo->isEnabled() == undo && panel->undoButton->isEnabled() == undo,
                 qPrintable(where + QStringLiteral(": Undo lit ") + QString::number(form()->actionUndo->isEnabled())));
        QVERIFY2(form()->actionRedo->isEnabled() == redo && panel->redoButton->isEnabled() == redo,
                 qPrintable(where + QStringLiteral(": Redo lit ") + QString::number(form()->actionRedo->isEnabled())));
    }

    // Presses Ctrl+Z / Ctrl+Y as keys from the keyboard (to the window that has the keys, through the
    // shortcuts) and checks after each that the photo is at its step and Undo/Redo are lit to match.
    // `at(want, &said)` tells whether the photo is at step `want`, and says what it shows instead.
    void walkKeys(const QString &keys, const QVector<int> &steps, int count,
                  const std::function<bool(int, QString *)> &at)
    {
        for (int i = 0; i < keys.size() && !QTest::currentTestFailed(); ++i) {
            QWindow *target = QGuiApplication::focusWindow();
            QVERIFY2(target, "no window takes keys");
            QTest::keyClick(target, keys.at(i) == QLatin1Char('Z') ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier);
            settle();
            const int want = steps.at(i);
            const QString where = QStringLiteral("key %1 (%2)").arg(i + 1).arg(keys.at(i));
            QString said;
            QVERIFY2(at(want, &said), qPrintable(where + QStringLiteral(": ") + said));
            checkButtons(want > 0, want < count - 1, where);
        }
    }

    void dragSlider(const char *name, double fraction)
    {
        QSlider *s = slider(name);
        QTRY_VERIFY_WITH_TIMEOUT(s->isVisible(), 10000);
        const int before = s->value();
        MainWindowStage::dragSlider(s, fraction);
        settle();
        QVERIFY(s->value() != before);
    }

    QPoint viewPoint(QPointF p) const { return doc()->mainTransform.map(p).toPoint(); }
    void press(QPointF p) { QTest::mousePress(window->cpuView, Qt::LeftButton, Qt::NoModifier, viewPoint(p)); }
    void drag(QPointF p) { GuiTest::sendDrag(window->cpuView, viewPoint(p)); }
    void release(QPointF p)
    {
        QTest::mouseRelease(window->cpuView, Qt::LeftButton, Qt::NoModifier, viewPoint(p));
        settle();
    }

    void openRetouchTool(void (RetouchWidget::*button)())
    {
        QTest::mouseClick(form()->modePanel->form()->retouchButton, Qt::LeftButton);
        emit(window->retouchWidget->*button)();
        settle();
    }

    void act(const QString &action)
    {
        if (action == QLatin1String("restore")) {
            QPushButton *restore = GuiTest::child<QPushButton>(window->colorCorrectionWidget, "restoreButton");
            QTRY_VERIFY_WITH_TIMEOUT(restore->isVisible() && restore->isEnabled(), 10000);
            QTest::mouseClick(restore, Qt::LeftButton);
        } else if (action == QLatin1String("colorize")) {
            QPushButton *colorize = GuiTest::child<QPushButton>(window->colorCorrectionWidget, "colorizeButton");
            QTRY_VERIFY_WITH_TIMEOUT(colorize->isVisible() && colorize->isEnabled(), 10000);
            ModalAnswer<YesNoDialog> close([](YesNoDialog *dialog) {
                dialog->findChild<QPushButton *>(QStringLiteral("noButton"))->click();
            });
            QTest::mouseClick(colorize, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(close.done, 20000);
        } else if (action == QLatin1String("patch")) {
            openRetouchTool(&RetouchWidget::patchButtonClicked);
            QCOMPARE(engine()->mode(), int(ToolMode::Patch));
            const QVector<QPointF> outline{{100, 100}, {160, 100}, {160, 150}, {100, 150}};
            press(outline.first());
            for (const QPointF &p : outline)
                drag(p);
            release(outline.last());
            press({130, 125});
            drag({200, 140});
            drag({260, 160});
            release({260, 160});
            QCOMPARE(doc()->preset.patchPreset.size(), 1);
        } else if (action == QLatin1String("spot")) {
            openRetouchTool(&RetouchWidget::spotRemovalButtonClicked);
            QCOMPARE(engine()->mode(), int(ToolMode::SpotRemoval));
            const QVector<QPointF> stroke{{200, 150}, {210, 155}, {220, 160}};
            press(stroke.first());
            for (const QPointF &p : stroke)
                drag(p);
            release(stroke.last());
            QCOMPARE(doc()->preset.spotRemovalPreset.size(), 1);
        }
        settle();
    }

private slots:
    void initTestCase()
    {
        qputenv("OPENCV_LOG_LEVEL", "SILENT");
        dpiFactor = 1.0f;
        // The look the editor runs with: disabled buttons drawn on dark.
        GuiTest::useDarkLook();
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        // Stand-ins of the restoration and colorizer libraries: they return the inverted photo.
        setPluginsFolder(PluginFixture::variant(QStringLiteral("recording")));
        QVERIFY(folder.isValid());
        QVERIFY(TestSupport::gradientImage(400, 300).save(folder.filePath(QStringLiteral("photo.png"))));
    }
    void cleanupTestCase()
    {
        setPluginsFolder(QString());
        QDir::setCurrent(savedCurrent);
    }
    void init() { QVERIFY(MainWindowStage::show(window, QSize(1200, 800), true)); }
    void cleanup() { MainWindowStage::tearDown(window); }

    // Keys: Z undo, Y redo; after each key the step it must show, counted from the opened photo.
    void undoRedoAroundTheEdit_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("sliders");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QVector<int>>("steps");

        using V = QVector<int>;
        for (const char *action : {"restore", "colorize", "patch", "spot"}) {
            QTest::addRow("%s first", action) << action << false << "ZYZY" << V{0, 1, 0, 1};
            QTest::addRow("%s after sliders", action) << action << true << "ZZYYZZZY" << V{2, 1, 2, 3, 2, 1, 0, 1};
        }
    }
    void undoRedoAroundTheEdit()
    {
        QFETCH(QString, action);
        QFETCH(bool, sliders);
        QFETCH(QString, keys);
        QFETCH(QVector<int>, steps);

        window->openImageAction(folder.filePath(QStringLiteral("photo.png")));
        QVERIFY(doc());
        settle();
        QVector<Step> made{current()};
        checkButtons(false, false, QStringLiteral("opened"));
        if (sliders) {
            dragSlider("exposureSlider", 0.8);
            made << current();
            dragSlider("saturationSlider", 0.2);
            made << current();
            checkButtons(true, false, QStringLiteral("after the sliders"));
        }
        act(action);
        // The busy dialog and the question have no parent: the window takes the keys back by
        // itself, so the first Ctrl+Z after the command is not lost.
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() == window->windowHandle(), 10000);
        made << current();
        QVERIFY2(!(made.last() == made.at(made.size() - 2)), qPrintable(action + QStringLiteral(" changed nothing")));
        checkButtons(true, false, action);

        walkKeys(keys, steps, made.size(), [&](int want, QString *said) {
            *said = current().text() + QStringLiteral(", want ") + made.at(want).text();
            return current() == made.at(want);
        });
    }

    // --- A slider edit after the picture was replaced: each step goes back and comes again on
    // its own (the keys as above; steps counted from the opened photo, the edit the last).
    void undoRedoAfterTheReplacement_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QVector<int>>("steps");

        using V = QVector<int>;
        QTest::newRow("restore, contrast") << "restore" << false << "ZZYY" << V{1, 0, 1, 2};
        QTest::newRow("restore, contrast, back and forth") << "restore" << false << "ZZYYZZYZY" << V{1, 0, 1, 2, 1, 0, 1, 0, 1};
        QTest::newRow("colorize, contrast") << "colorize" << false << "ZZYY" << V{1, 0, 1, 2};
        // The keys then start in the number box, which has its own text undo.
        QTest::newRow("restore, contrast typed") << "restore" << true << "ZZYY" << V{1, 0, 1, 2};
    }
    void undoRedoAfterTheReplacement()
    {
        QFETCH(QString, action);
        QFETCH(bool, typed);
        QFETCH(QString, keys);
        QFETCH(QVector<int>, steps);

        window->openImageAction(folder.filePath(QStringLiteral("photo.png")));
        QVERIFY(doc());
        settle();
        QSlider *contrast = slider("contrastSlider");
        QVector<QPair<Step, int>> made{{current(), contrast->value()}};
        act(action);
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() == window->windowHandle(), 10000);
        made.append({current(), contrast->value()});
        QVERIFY2(!(made.last().first == made.first().first), qPrintable(action + QStringLiteral(" changed nothing")));
        // Contrast +45, dragged or typed as the user does.
        QTRY_VERIFY_WITH_TIMEOUT(contrast->isVisible(), 10000);
        if (typed) {
            auto *box = GuiTest::child<QSpinBox>(window->colorCorrectionWidget, "contrastSpinBox");
            QTest::mouseClick(box, Qt::LeftButton);
            QTRY_VERIFY(box->hasFocus());
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, QStringLiteral("45"));
            QTest::keyClick(box, Qt::Key_Return);
        } else {
            MainWindowStage::dragSlider(contrast, (45.0 - contrast->minimum()) / (contrast->maximum() - contrast->minimum()));
        }
        settle();
        QVERIFY(contrast->value() > 30);
        made.append({current(), contrast->value()});
        checkButtons(true, false, QStringLiteral("contrast"));

        walkKeys(keys, steps, made.size(), [&](int want, QString *said) {
            *said = current().text() + QStringLiteral(", contrast %1, want ").arg(contrast->value())
                    + made.at(want).first.text() + QStringLiteral(", contrast %1").arg(made.at(want).second);
            return current() == made.at(want).first && contrast->value() == made.at(want).second;
        });
    }

    // --- A value typed into a number box becomes its step once the keys pause; a click that comes
    // first finds it waiting and leaves it a step of its own. The click follows the keys at once,
    // before the pause can end. Steps: 0 the opened photo, 1 an exposure drag, 2 contrast typed as
    // "20", 3 what the click changed; `at` the step shown after the click (or the pause), then the
    // keys as above.
    void typedValueThenClick_data()
    {
        QTest::addColumn<QString>("click");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QVector<int>>("steps");

        using V = QVector<int>;
        QTest::newRow("Undo button") << "undo" << 1 << "YZZY" << V{2, 1, 0, 1};
        QTest::newRow("black and white") << "black and white" << 3 << "ZZZYYY" << V{2, 1, 0, 1, 2, 3};
        QTest::newRow("no click, the pause") << "" << 2 << "ZZYY" << V{1, 0, 1, 2};
    }
    void typedValueThenClick()
    {
        QFETCH(QString, click);
        QFETCH(int, at);
        QFETCH(QString, keys);
        QFETCH(QVector<int>, steps);

        window->openImageAction(folder.filePath(QStringLiteral("photo.png")));
        QVERIFY(doc());
        settle();
        auto *box = GuiTest::child<QSpinBox>(window->colorCorrectionWidget, "contrastSpinBox");
        QRadioButton *blackAndWhite = radio(1);
        QPushButton *undoButton = form()->viewControlPanel->form()->undoButton;
        const auto shown = [&] {
            int mode = -1;
            for (int m = 0; m < 3; ++m)
                if (radio(m)->isChecked())
                    mode = m;
            return QStringLiteral("exposure %1, contrast %2, colour mode %3 (state %4)")
                .arg(slider("exposureSlider")->value()).arg(box->value()).arg(mode).arg(doc()->preset.state);
        };
        QStringList made{shown()};
        dragSlider("exposureSlider", 0.8);
        made << shown();
        QTRY_VERIFY_WITH_TIMEOUT(box->isVisible() && blackAndWhite->isVisible(), 10000);
        QTest::mouseClick(box, Qt::LeftButton);
        QTRY_VERIFY(box->hasFocus());
        QCOMPARE(doc()->historyPos, 1);

        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QStringLiteral("20"));
        QCOMPARE(box->value(), 20);
        made << shown();
        if (click == QLatin1String("undo")) {
            QTest::mouseClick(undoButton, Qt::LeftButton);
        } else if (!click.isEmpty()) {
            QTest::mouseClick(blackAndWhite, Qt::LeftButton, Qt::NoModifier, QPoint(8, blackAndWhite->height() / 2));
        }
        settle();
        if (click.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(doc()->historyPos, 2, 10000);
        else if (click != QLatin1String("undo"))
            made << shown();

        QVERIFY2(shown() == made.at(at), qPrintable(shown() + QStringLiteral(", want ") + made.at(at)));
        QCOMPARE(doc()->historyPos, at);
        checkButtons(at > 0, at < made.size() - 1, QStringLiteral("after the click"));
        walkKeys(keys, steps, made.size(), [&](int want, QString *said) {
            *said = shown() + QStringLiteral(", want ") + made.at(want);
            return shown() == made.at(want);
        });
    }

    // The save dialog is a window of its own, where the photo's Undo does not reach: Ctrl+Z in its
    // quality box takes back the typing there, while the window's boxes leave it to the history.
    void dialogBoxUndoesItsOwnTyping()
    {
        window->openImageAction(folder.filePath(QStringLiteral("photo.png")));
        QVERIFY(doc());
        settle();
        SaveDialog dialog(window.get());
        QSpinBox *quality = dialog.form()->qualitySpinBox;
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        const QString before = quality->text();

        QTest::mouseClick(quality, Qt::LeftButton);
        QTRY_VERIFY(quality->hasFocus());
        QTest::keyClick(quality, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(quality, QStringLiteral("55"));
        QCOMPARE(quality->text(), QStringLiteral("55"));
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(quality->text() != QLatin1String("55"), qPrintable(quality->text()));
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(quality->text(), before);
        QCOMPARE(doc()->historyPos, 0);
    }

    // Without a photo nothing to undo, redo, reset, save or print looks ready to press, and the
    // zoom box names no scale: at start and after the tour closed its photo.
    void withoutPhotoNothingLooksReady_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("button");
        for (bool closed : {false, true})
            for (const char *button : {"undoButton", "redoButton", "resetButton", "saveButton", "printButton"})
                QTest::addRow("%s%s", button, closed ? ", photo closed" : "") << closed << button;
    }
    void withoutPhotoNothingLooksReady()
    {
        QFETCH(bool, closed);
        QFETCH(QString, button);
        if (closed) {
            window->openImageAction(folder.filePath(QStringLiteral("photo.png")));
            QVERIFY(doc());
            settle();
            window->tutorialFinished();
            QVERIFY(!doc());
        }
        auto *pressable = window->findChild<QAbstractButton *>(button);
        QVERIFY(pressable);
        QVERIFY(!pressable->isEnabled());
        // Nothing on it as light as an enabled button's text (about 226) or icon (255).
        const QImage drawn = pressable->grab().toImage();
        int lightest = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                lightest = std::max(lightest, qGray(drawn.pixel(x, y)));
        QVERIFY2(lightest < 200, qPrintable(QStringLiteral("lightest grey %1").arg(lightest)));

        for (QAction *action : {form()->actionUndo, form()->actionRedo, form()->actionReturn_to_original,
                                form()->actionSave})
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        QCOMPARE(form()->viewControlPanel->form()->zoomSpinBox->text().trimmed(), QString());
    }

    // --- One Ctrl+Z per action: the colour modes and the text tool ---

private:
    // What tells these steps apart: the colour mode the panel shows and the document holds, the
    // picture (a negative one is inverted) and the text and sticker layers.
    struct Look {
        int shownMode = -1;
        int state = -1;
        uint picture = 0;
        QVector<LabelPreset> layers;

        bool operator==(const Look &o) const
        {
            if (shownMode != o.shownMode || state != o.state || picture != o.picture
                || layers.size() != o.layers.size())
                return false;
            for (int i = 0; i < layers.size(); ++i)
                if (!layers.at(i).isEqual(o.layers.at(i)))
                    return false;
            return true;
        }
        QString text() const
        {
            QString out = QStringLiteral("mode shown %1, state %2, picture %3, layers")
                              .arg(shownMode).arg(state).arg(picture, 0, 16);
            for (const LabelPreset &layer : layers)
                out += QStringLiteral(" [%1 at %2,%3 font %4]")
                           .arg(layer.sticker.isEmpty() ? layer.text : QStringLiteral("sticker"))
                           .arg(layer.pos.x()).arg(layer.pos.y()).arg(layer.font);
            return out;
        }
    };

    QRadioButton *radio(int mode) const
    {
        static const char *const names[] = {"colorRadioButton", "bwRadioButton", "negativeRadioButton"};
        return GuiTest::child<QRadioButton>(window->colorCorrectionWidget, names[mode]);
    }

    Look look() const
    {
        Look l;
        for (int mode = 0; mode < 3; ++mode)
            if (radio(mode)->isChecked())
                l.shownMode = mode;
        l.state = doc()->preset.state;
        l.picture = pictureHash(doc()->preset.mainImg);
        l.layers = doc()->preset.labelPresets;
        return l;
    }

    QPoint textCentre() const
    {
        const QVector<LabelPreset> &layers = doc()->preset.labelPresets;
        const auto text = std::find_if(layers.cbegin(), layers.cend(),
                                       [](const LabelPreset &layer) { return layer.sticker.isEmpty(); });
        if (text == layers.cend())
            return {};
        return window->tools()->label()->layerCentre(*text, doc()).toPoint();
    }

    void clickTile(QListWidget *list, int row)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(list->isVisible() && list->count() > row,
                                  qPrintable(QStringLiteral("%1: %2 tiles, %3").arg(list->objectName()).arg(list->count())
                                                 .arg(list->isVisible() ? "shown" : "hidden")),
                                  10000);
        QListWidgetItem *item = list->item(row);
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
    }

    // One action as the user makes it; none of them is expected to record a step by itself
    // except through what the action does.
    void actOnce(const QString &action)
    {
        static const QStringList modes{QStringLiteral("colored"), QStringLiteral("black and white"),
                                       QStringLiteral("negative")};
        LabelWidget *panel = window->labelWidget;
        if (modes.contains(action)) {
            QRadioButton *button = radio(modes.indexOf(action));
            QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), 10000);
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
        } else if (action == QLatin1String("text")) {
            QTest::mouseClick(form()->modePanel->form()->decorButton, Qt::LeftButton);
            QCOMPARE(engine()->mode(), int(ToolMode::Label));
            auto *add = GuiTest::child<QPushButton>(panel, "addButton");
            QTRY_VERIFY_WITH_TIMEOUT(add->isVisible(), 10000);
            QTest::mouseClick(add, Qt::LeftButton);
        } else if (action == QLatin1String("sticker")) {
            QTest::mouseClick(GuiTest::child<QPushButton>(panel, "addStickerButton"), Qt::LeftButton);
            clickTile(panel->popup()->listWidget(), 0);
            QVERIFY(panel->popup()->isHidden());
        } else if (action == QLatin1String("style")) {
            // A click beside the layers drops the sticker's selection and a click on the text
            // selects it (it lies under the sticker): no step of their own.
            const int before = doc()->historyPos;
            const QPoint beside = doc()->mainVisibleRect.topLeft().toPoint() + QPoint(5, 5);
            QTest::mouseClick(window->cpuView, Qt::LeftButton, Qt::NoModifier, beside);
            QTest::mouseClick(window->cpuView, Qt::LeftButton, Qt::NoModifier, textCentre());
            settle();
            QCOMPARE(doc()->historyPos, before);
            QListWidget *styles = GuiTest::child<QListWidget>(panel, "previewWidget");
            clickTile(styles, styles->count() - 1);
        } else if (action == QLatin1String("bold")) {
            // Switching to the manual settings is no step; the style button is.
            QTest::mouseClick(GuiTest::child<QPushButton>(panel, "manualButton"), Qt::LeftButton);
            auto *bold = GuiTest::child<QPushButton>(panel, "boldButton");
            QTRY_VERIFY_WITH_TIMEOUT(bold->isVisible() && bold->isEnabled(), 10000);
            QTest::mouseClick(bold, Qt::LeftButton);
        } else if (action == QLatin1String("delete")) {
            auto *remove = GuiTest::child<QPushButton>(panel, "deleteButton");
            QVERIFY(remove->isEnabled());
            QTest::mouseClick(remove, Qt::LeftButton);
        } else if (action == QLatin1String("move")) {
            const QPoint from = textCentre();
            QTest::mousePress(window->cpuView, Qt::LeftButton, Qt::NoModifier, from);
            GuiTest::sendDrag(window->cpuView, from + QPoint(20, 10));
            GuiTest::sendDrag(window->cpuView, from + QPoint(60, 30));
            QTest::mouseRelease(window->cpuView, Qt::LeftButton, Qt::NoModifier, from + QPoint(60, 30));
        }
        settle();
    }

private slots:
    // Words typed after Add text, as the user types them to whatever holds the keys, add no more
    // layers: a Space once pressed the button again, stacking identical layers.
    void typingAfterAddTextAddsNoLayer()
    {
        window->openImageAction(folder.filePath(QStringLiteral("photo.png")));
        QVERIFY(doc());
        settle();
        actOnce(QStringLiteral("text"));
        QCOMPARE(doc()->preset.labelPresets.size(), 1);
        const int steps = doc()->historyPos;

        QWindow *target = QGuiApplication::focusWindow();
        QVERIFY(target);
        for (const QChar c : QStringLiteral("Hi there ok"))
            QTest::keyClick(target, c.toLatin1());
        QTest::keyClick(target, Qt::Key_Space);
        settle();
        QCOMPARE(doc()->preset.labelPresets.size(), 1);
        QCOMPARE(doc()->historyPos, steps);
    }

    // Each action of a row is one step: Z undoes and Y redoes them one at a time (steps counted
    // from the opened photo), and Undo and Redo are lit exactly when there is a step to go to.
    void eachActionIsOneStep_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QVector<int>>("steps");

        using V = QVector<int>;
        QTest::newRow("black and white, negative")
            << QStringList{"black and white", "negative"} << "ZZYYZY" << V{1, 0, 1, 2, 1, 2};
        QTest::newRow("negative, black and white, colored")
            << QStringList{"negative", "black and white", "colored"} << "ZZZYYY" << V{2, 1, 0, 1, 2, 3};
        QTest::newRow("text, sticker, style, move")
            << QStringList{"text", "sticker", "style", "move"} << "ZZZZYYYY" << V{3, 2, 1, 0, 1, 2, 3, 4};
        QTest::newRow("text, bold, delete") << QStringList{"text", "bold", "delete"} << "ZZYZYY" << V{2, 1, 2, 1, 2, 3};
    }
    void eachActionIsOneStep()
    {
        QFETCH(QStringList, actions);
        QFETCH(QString, keys);
        QFETCH(QVector<int>, steps);

        window->openImageAction(folder.filePath(QStringLiteral("photo.png")));
        QVERIFY(doc());
        settle();
        QVector<Look> made{look()};
        for (const QString &action : actions) {
            actOnce(action);
            if (QTest::currentTestFailed())
                return;
            made << look();
            QVERIFY2(!(made.last() == made.at(made.size() - 2)), qPrintable(action + QStringLiteral(" changed nothing")));
            QVERIFY2(doc()->historyPos == made.size() - 1,
                     qPrintable(action + QStringLiteral(": at step %1").arg(doc()->historyPos)));
        }
        checkButtons(true, false, actions.last());

        walkKeys(keys, steps, made.size(), [&](int want, QString *said) {
            *said = look().text() + QStringLiteral(", want ") + made.at(want).text();
            return look() == made.at(want);
        });
    }
};

TESSARO_TEST_MAIN(TestHistorySteps)
#include "tst_historysteps.moc"
