/*
 * Runs the guided tour as a dimming layer over the main window: eight steps, then a final page.
 * showStep sets the text and box size, asks the engine for the matching tool and ends in place(),
 * which computes the arrow and box positions; paintEvent then dims everything except the
 * rectangles from frames(). The panel covers its owner exactly, so owner coordinates serve
 * directly as panel coordinates. The Begin and Skip buttons share one way out, which undoes the
 * exposure demonstration and closes the panel. The widgets pointed at come from m_parts, where
 * each may be null.
 */
#include "shell/tutorialpanel.h"
#include "app/busywait.h"
#include "notices/noticeform.h"

#include "app/globals.h"
#include "app/usagetracker.h"
#include "app/xconnection.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "panels/histogramwidget.h"
#include "panels/basiccorrectionwidget.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/compositionwidget.h"
#include "panels/retouchwidget.h"
#include "shell/mainwindow.h"
#include "shell/modepanel.h"
#include "shell/searchwidget.h"
#include "shell/viewcontrolpanel.h"

#include "ui_tutorialpanel.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>


#include <cmath>
#include <cstdlib>

namespace {
const int Steps = 8;
const int FinalPage = 9;
// Exposure value at which the demonstration stops; at one unit per 100 ms tick it takes about two
// seconds.
const int DemonstrationTarget = 20;
// A place far outside the panel, where arrows are parked when the tour ends.
const QPoint Gone(-9999, -9999);

// Halves go upward for negative values too: 2.5 gives 3 and -2.5 gives -2, where std::round would
// give -3.
int roundHalfUp(double v) { return int(std::floor(v + 0.5)); }


MainWindow *mainWindow() { return qobject_cast<MainWindow *>(mainWindowInstance); }

// Holds the replacement for the compositor check; while it is empty, translucentWindows asks the
// platform.
std::function<bool()> &translucencyProbe()
{
    static std::function<bool()> probe;
    return probe;
}

// A point of `source` in the main window's coordinates.
QPoint mapped(const QWidget *source, const QPoint &point, const QWidget *window)
{
    // mapTo needs `window` to be an ancestor of `source`. If either is null, the point comes back
    // unchanged.
    return source && window ? source->mapTo(window, point) : point;
}
} // namespace

TutorialPanel::TutorialPanel(QWidget *parent) : QWidget(parent), ui(new Ui::TutorialPanel)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    ui->tNextButton->setLayoutDirection(Qt::RightToLeft);
    connect(ui->skipButton, &ClickableLabel::clicked, this, &TutorialPanel::skipButtonClicked);

    NoticeForm::setPixelSize(ui->description, 14);
    NoticeForm::setPixelSize(ui->congratulationsLabel, 24);
    NoticeForm::setPixelSize(ui->finalLabel, 14);
    NoticeForm::setPixelSize(ui->tBeginButton, 13);

    ui->tTutorialPanel->hide();
    ui->tFinalWidget->hide();

    iconImage.load(QStringLiteral("://resources/icons/tutorialIcon.png"));
    ui->iconWidget->setImage(&iconImage, QPoint(0, 0), true);
    // Picture k is stored at index k - 1, and paintEvent and place() index by currentStep - 1 in
    // the same way.
    for (int k = 1; k <= Steps; ++k)
        arrowImages.append(QImage(QStringLiteral("://resources/tutorialArrows/") + QString::number(k)
                                  + QStringLiteral(".png")));
    // Sized here because place() and paintEvent index it without checking its length.
    arrowPositions.fill(QPoint(0, 0), Steps);

    connect(&exposureTimer, &QTimer::timeout, this, &TutorialPanel::exposureTick);
}

TutorialPanel::~TutorialPanel()
{
    // The icon widget was given a pointer to the member iconImage. Members are destroyed before
    // child widgets, so the pointer is withdrawn first.
    ui->iconWidget->setImage(nullptr, QPoint(0, 0), false);
    delete ui;
}

// An installed probe decides first. Platforms other than xcb are taken to support translucency; on
// X11 it depends on a running compositor.
bool TutorialPanel::translucentWindows()
{
    if (const auto &probe = translucencyProbe())
        return probe();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    return x11CompositorRunning();
}

bool TutorialPanel::x11CompositorRunning(const QByteArray &display)
{
    // Asked once per tour.
    const XConnection x(display);
    // By X11 convention a compositor owns the selection named after its screen, _NET_WM_CM_S0 for
    // screen 0. If the atom does not exist, no compositor has claimed it.
    const xcb_atom_t atom = x.atom("_NET_WM_CM_S" + QByteArray::number(x.screen()), true);
    if (atom == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(x.get(), xcb_get_selection_owner(x.get(), atom), nullptr);
    // A failed request gives a null reply, which counts as no compositor. The reply is allocated
    // by xcb and must be released with free().
    const bool running = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return running;
}

void TutorialPanel::setTranslucencyProbe(std::function<bool()> probe) { translucencyProbe() = std::move(probe); }

// Chooses between a translucent window of its own and a child of the owner, and can switch between
// them on each call. Changing the parent or flags hides a widget, so show() has to come
// afterwards.
void TutorialPanel::showOver()
{
    QWidget *owner = parentWidget();
    const bool ownWindow = !owner || translucentWindows();
    if (owner && ownWindow != isWindow()) {
        // A child is drawn by the toolkit over its siblings, so its dimming needs no compositor.
        setParent(owner, ownWindow ? Qt::Window | Qt::FramelessWindowHint : Qt::Widget);
    }
    show();
    coverOwner();
}

void TutorialPanel::coverOwner()
{
    QWidget *owner = parentWidget();
    if (!owner)
        return;
    if (isWindow()) {
        // A top-level owner's geometry is in screen coordinates, as a window needs; a child
        // instead takes the owner's rectangle starting at 0, 0 and must be raised above its
        // siblings.
        setGeometry(owner->geometry());
    } else {
        setGeometry(owner->rect());
        raise();
    }
}

QWidget *TutorialPanel::coveredWindow() const { return parentWidget() ? parentWidget() : mainWindowInstance; }

// Moves the tour to a step. Each case sizes the box and requests a tool before place() runs at the
// end, because the positions depend on the box size and on where the tool's widgets lie.
void TutorialPanel::showStep(int n)
{
    Engine *engine = Engine::instance();
    // Removes the text and preview that step 5 leaves in the search field, whichever direction the
    // user moves in.
    if (SearchWidget *search = m_parts.search)
        search->clearSearch();
    // Next on the final page and Back on step 1 stay where they are, so callers can pass
    // currentStep plus or minus one unchecked.
    currentStep = qBound(1, n, FinalPage);
    Document *doc = engine->currentDocument();

    switch (currentStep) {
    case 1:
        ui->tTutorialPanel->resize(500, 140);
        ui->description->setText(tr("All the functions of the program are accessible through the tabs on the top panel"));
        emit engine->toolRequested(ToolMode::ColorCorrection);
        if (doc) {
            // Coming back from step 2, the photo must not keep the demonstration's exposure.
            doc->preset.exposure.value = 0;
            emit engine->setPreset(doc->preset);
            engine->moved(true);
        }
        break;
    case 2:
        ui->tTutorialPanel->resize(340, 215);
        ui->description->setText(tr("Tools and their settings are on the right.\n\nFor example, to make a photo "
                                    "lighter, move the slider \"Exposure\" a little to the right."));
        // The step points at Exposure: the Basic tab, scrolled so that its row shows.
        emit engine->toolRequested(ToolRequest::BasicTab);
        showExposureRow();
        if (doc) {
            // The count has to start at 0: exposureTick stops on reaching exactly 20, so a start
            // above that would not end.
            doc->preset.exposure.value = 0;
            exposureTimer.stop();
            exposureTimer.start(100);
        }
        break;
    case 3:
        ui->tTutorialPanel->resize(440, 140);
        ui->description->setText(tr("On the Tools tab you will find the most necessary tools for processing photos."));
        emit engine->toolRequested(ToolMode::Composition);
        break;
    case 4:
        ui->tTutorialPanel->resize(440, 165);
        ui->description->setText(tr("The Retouch tab provides functions for processing portraits, removing "
                                    "superfluous objects on a photo, and editing image fragments."));
        emit engine->toolRequested(ToolMode::Retouch);
        break;
    case 5:
        ui->tTutorialPanel->resize(440, 140);
        ui->description->setText(tr("To easily find any desired tool, enter your query in the function search bar."));
        // Has to follow the clearSearch() at the top, which would wipe it. The text goes through
        // tr() so that it can match phrases in the interface language.
        if (SearchWidget *search = m_parts.search)
            search->setSearchText(tr("forgr"));
        emit engine->toolRequested(ToolMode::Retouch);
        break;
    case 6:
        ui->tTutorialPanel->resize(440, 140);
        ui->description->setText(tr("To compare the processed photo with the original, press and hold the "
                                    "\"View original\" button."));
        emit engine->toolRequested(ToolMode::Retouch);
        if (MainWindow *owner = mainWindow()) {
            owner->normalViewButtonPressed();
            // Bound to the window, not the panel: it still ends the unedited view after the tour,
            // but never reaches a window that is gone.
            QTimer::singleShot(3000, owner, &MainWindow::normalViewButtonReleased);
        }
        break;
    case 7:
        ui->tTutorialPanel->resize(440, 140);
        ui->description->setText(tr("With these buttons you can undo or redo actions."));
        emit engine->toolRequested(ToolMode::ColorCorrection);
        break;
    case 8:
        ui->tTutorialPanel->resize(440, 120);
        ui->description->setText(tr("Change the scale of the photo using these tools."));
        emit engine->toolRequested(ToolMode::ColorCorrection);
        break;
    default:
        emit engine->toolRequested(ToolMode::ColorCorrection);
        break;
    }
    ui->stepLabel_2->setText(QString::number(currentStep));
    // The step box and the final page exclude each other; page 9 shows only the latter.
    ui->tTutorialPanel->setVisible(currentStep != FinalPage);
    ui->tFinalWidget->setVisible(currentStep == FinalPage);
    ui->tBackButton->setVisible(currentStep != 1);
    place();
}

// Climbs from the panel to the nearest scroll area whose content holds it and scrolls that one.
// ensureVisible expects content coordinates, so the label position is mapped to the content
// widget; 60 pixels are kept free above and below. Without such an area nothing happens.
void TutorialPanel::showExposureRow()
{
    BasicCorrectionWidget *basic = m_parts.basic;
    if (!basic)
        return;
    for (QWidget *w = basic->parentWidget(); w; w = w->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(w);
        if (area && area->widget() && area->widget()->isAncestorOf(basic)) {
            const QPoint label = basic->mapTo(area->widget(), basic->exposureLabelPos());
            area->ensureVisible(label.x(), label.y(), 0, 60);
            return;
        }
    }
}

// One step of the demonstration: raises the exposure in the document's preset and announces it, so
// the photo brightens as if the slider were moved. Without a document a tick does nothing.
void TutorialPanel::exposureTick()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    doc->preset.exposure.value += 1;
    emit engine->setPreset(doc->preset);
    engine->moved(true);
    if (doc->preset.exposure.value == DemonstrationTarget)
        exposureTimer.stop();
}

// Positions the arrow (a) and text box (b) by their top left corners, measured from the widget the
// step points at. It runs after each step change and each resize, since those widgets may have
// moved.
void TutorialPanel::place()
{
    QWidget *owner = coveredWindow();
    auto *main = mainWindow();
    QWidget *box = ui->tTutorialPanel;
    const int bw = box->width();
    const int bh = box->height();

    if (currentStep == FinalPage) {
        QWidget *page = ui->tFinalWidget;
        // Centres the page: a 1000 wide panel and a 500 wide page give 499 - 249 = 250 on the
        // left.
        page->move((width() - 1) / 2 - (page->width() - 1) / 2, (height() - 1) / 2 - (page->height() - 1) / 2);
    } else {
        const QImage &arrow = arrowImages[currentStep - 1];
        const int aw = arrow.width();
        const int ah = arrow.height();
        QPoint a;
        QPoint b;
        switch (currentStep) {
        case 1:
            a = QPoint(435, 90);
            b = QPoint(28, 165);
            break;
        case 2: {
            BasicCorrectionWidget *basic = m_parts.basic;
            const QPoint q = basic ? mapped(basic, basic->exposureLabelPos(), owner) : QPoint();
            // The arrow's lower right corner lands 25 left of the label and 5 below it, and the
            // box sits on top of the arrow, overlapping it by 40 horizontally. With the label at
            // (900, 300), a 100 x 80 arrow and the 340 x 215 box, a is (775, 225) and b is (475,
            // 10).
            a = QPoint(q.x() - 25 - aw, q.y() + 5 - ah);
            b = QPoint(a.x() - bw + 40, a.y() - bh);
            break;
        }
        case 3:
        case 4: {
            QWidget *area = main ? main->rightSplitterAreaWidget() : nullptr;
            const QPoint r = area ? mapped(area, QPoint(0, 0), owner) : QPoint();
            a = QPoint(r.x() - 25 - aw, r.y() + 160 - ah);
            b = QPoint(a.x() - bw - 15, a.y() - 45);
            // Steps 3 and 4 show a second arrow, which borrows slot 4, the one step 5 uses. Step 5
            // writes its own position there, so the loan does no harm.
            arrowPositions[4] = currentStep == 3 ? QPoint(160, 90) : QPoint(280, 90);
            break;
        }
        case 5: {
            SearchWidget *search = m_parts.search;
            const QPoint s = search ? mapped(search, QPoint(0, 0), owner) : QPoint();
            // The arrow's right edge meets the field's left edge, 60 below its top, and the box
            // goes under the arrow.
            a = QPoint(s.x() - aw, s.y() + 60);
            b = QPoint(a.x() - bw / 2 - 30, a.y() + ah + 10);
            break;
        }
        case 6:
        case 7:
        case 8: {
            ViewControlPanel *bar = m_parts.viewBar;
            // Steps 6 to 8 differ in the group of buttons they point at and in the offsets; the
            // arrow ends 30 above the group each time.
            QRect target;
            if (bar)
                target = currentStep == 6 ? bar->normalViewButtonGeometry()
                         : currentStep == 7 ? bar->historyButtonsGeometry()
                                            : bar->zoomButtonsGeometry();
            const QPoint v = bar ? mapped(bar, target.topLeft(), owner) : QPoint();
            if (currentStep == 6) {
                a = QPoint(v.x() + 50, v.y() - ah - 30);
                b = QPoint(a.x() + aw + 10, a.y() - 50);
            } else if (currentStep == 7) {
                a = QPoint(v.x() + 100, v.y() - ah - 30);
                b = QPoint(a.x() + aw + 10, a.y() - 100);
            } else {
                a = QPoint(v.x() + 100, v.y() - ah - 30);
                b = QPoint(a.x() - bw - 10, a.y() - 95);
            }
            break;
        }
        default:
            break;
        }
        arrowPositions[currentStep - 1] = a;
        box->move(b);
    }
    // In a narrow window the box can start left of the panel; it is then moved to 15 from the edge
    // at the same height.
    if (box->x() < 0)
        box->move(15, box->y());
    update();
}

namespace {
// The w x h target re-centred on its centre (rounded, halves upward) mapped into the window.
QRectF recentred(const QRect &target, const QWidget *source, const QWidget *window)
{
    const double w = target.width();
    const double h = target.height();
    // Only the centre is rounded and mapped, so the size stays as it was. A target at x 10 with
    // width 31 has its centre at 25.5, rounded to 26, and its left edge becomes 10.5.
    const QPoint centre(roundHalfUp(target.x() + w / 2), roundHalfUp(target.y() + h / 2));
    const QPoint m = mapped(source, centre, window);
    return QRectF(m.x() - w / 2, m.y() - h / 2, w, h);
}

QRectF grownAndRounded(const QRectF &r)
{
    // Adds 3.5 on each side and ends on whole numbers: left 10.5 and width 31 become 7 and 38.
    return QRectF(roundHalfUp(r.x() - 3.5), roundHalfUp(r.y() - 3.5), roundHalfUp(r.width() + 7),
                  roundHalfUp(r.height() + 7));
}
} // namespace

QRectF TutorialPanel::frameRect(const QRect &target, const QWidget *source, const QWidget *window)
{
    return grownAndRounded(recentred(target, source, window));
}

// The rectangles to leave undimmed in the current step, computed afresh on each paint so that they
// follow the layout. A missing widget contributes no frame, and the final page has none, so it is
// dimmed throughout.
QVector<QRectF> TutorialPanel::frames() const
{
    QWidget *owner = coveredWindow();
    auto *main = mainWindow();
    QVector<QRectF> result;
    ModePanel *modes = m_parts.modes;
    ViewControlPanel *bar = m_parts.viewBar;
    QWidget *area = main ? main->rightSplitterAreaWidget() : nullptr;

    // A hub's button area: re-centred, grown by 12 and cut to the re-centred tool area.
    auto hubFrame = [&](const QRect &buttons, const QWidget *hub) {
        // The growth by 12 can reach past the visible tool area, hence the cut before the final
        // rounding.
        QRectF r = recentred(buttons, hub, owner).adjusted(-12, -12, 12, 12);
        if (area)
            r = r.intersected(recentred(area->rect(), area, owner));
        return grownAndRounded(r);
    };

    switch (currentStep) {
    case 1:
        if (modes)
            result << frameRect(modes->groupButtonsGeometry(), modes, owner);
        break;
    case 2:
        if (area)
            result << frameRect(area->rect(), area, owner);
        break;
    case 3:
        if (modes)
            result << frameRect(modes->compositionButtonGeometry(), modes, owner);
        if (CompositionWidget *hub = m_parts.composition)
            result << hubFrame(hub->toolButtonsRect(), hub);
        break;
    case 4:
        if (modes)
            result << frameRect(modes->retouchButtonGeometry(), modes, owner);
        if (RetouchWidget *hub = m_parts.retouch)
            result << hubFrame(hub->mappedChildrenRect(), hub);
        break;
    case 5:
        if (SearchWidget *search = m_parts.search)
            result << frameRect(search->rect(), search, owner);
        break;
    case 6:
        if (bar)
            result << frameRect(bar->normalViewButtonGeometry(), bar, owner);
        break;
    case 7:
        if (bar)
            result << frameRect(bar->historyButtonsGeometry(), bar, owner);
        break;
    case 8:
        if (bar)
            result << frameRect(bar->zoomButtonsGeometry(), bar, owner);
        break;
    default:
        break;
    }
    return result;
}

void TutorialPanel::paintEvent(QPaintEvent *)
{
    // The frames are holes in the dimming: nothing is painted inside them, so the control shows
    // at full strength whether the panel is a window of its own or a child drawn over the window.
    QVector<QRectF> holes;
    QPainterPath cut;
    // With the winding rule, overlapping frames remain one hole; the default odd-even rule would
    // dim their overlap.
    cut.setFillRule(Qt::WindingFill);
    for (const QRectF &frame : frames()) {
        // Half a pixel of offset puts the one-pixel outline on whole pixels, which keeps it sharp
        // under antialiasing. The same rectangles serve for the holes and the outlines.
        holes << frame.translated(-0.5, -0.5);
        cut.addRoundedRect(holes.last(), 5, 5, Qt::AbsoluteSize);
    }
    QPainterPath dimmed;
    dimmed.addRect(QRectF(rect()));
    if (!holes.isEmpty())
        dimmed = dimmed.subtracted(cut);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(dimmed, QColor(0, 0, 0, 98));

    // An arrow that reaches into a hole is cut there too.
    if (!holes.isEmpty())
        painter.setClipPath(dimmed);
    if (currentStep >= 1 && currentStep <= Steps) {
        const QImage &arrow = arrowImages[currentStep - 1];
        if (!arrow.isNull())
            painter.drawImage(arrowPositions[currentStep - 1], arrow);
    }
    // The second arrow of steps 3 and 4, at the position place() stored in slot 4.
    if ((currentStep == 3 || currentStep == 4) && !arrowImages[4].isNull())
        painter.drawImage(arrowPositions[4], arrowImages[4]);
    // Half of each outline's stroke lies inside its hole, so the clip must be off before the
    // outlines are drawn.
    painter.setClipping(false);

    painter.setPen(QPen(QColor(15, 90, 148), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    for (const QRectF &hole : holes)
        painter.drawRoundedRect(hole, 5, 5, Qt::AbsoluteSize);
}

void TutorialPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// Reached however the panel gets hidden, so the step at which the tour ended is reported here and
// the preview is shown again if it was visible before.
void TutorialPanel::hideEvent(QHideEvent *event)
{
    UsageTracker::instance()->reportEvent(tourOrigin, QString::number(currentStep));
    if (previewWasVisible) {
        if (MainWindow *main = mainWindow())
            main->setPreviewVisible(true);
    }
    QWidget::hideEvent(event);
}

void TutorialPanel::on_tNextButton_clicked() { showStep(currentStep + 1); }

void TutorialPanel::on_tBackButton_clicked() { showStep(currentStep - 1); }

// Skipping takes the same way out as the final page's button, so both clean up alike.
void TutorialPanel::skipButtonClicked() { on_tBeginButton_clicked(); }

void TutorialPanel::on_tBeginButton_clicked()
{
    // Stopped before the exposure is set back, otherwise the next tick would raise it again.
    exposureTimer.stop();
    if (BasicCorrectionWidget *basic = m_parts.basic)
        basic->setExposureValue(0);
    emit beginButtonClicked();
    if (SearchWidget *search = m_parts.search)
        search->clearSearch();
    ui->tTutorialPanel->hide();
    ui->tFinalWidget->hide();
    // With the boxes hidden and the arrows parked outside, the repaint before close() shows
    // neither.
    arrowPositions.fill(Gone, Steps);
    update();
    BusyWait::settle();
    close();
    BusyWait::settle();
    if (HistogramWidget *histogram = m_parts.histogram)
        histogram->clear();
    MainWindow *main = mainWindow();
    if (main)
        main->resetWindowTitle();
    // The image to return to is opened only after the panel has closed, and the path is then
    // cleared so that a later tour does not open it again.
    if (!returnPath.isEmpty() && main)
        main->openImageAction(returnPath, true);
    returnPath.clear();
}
