/*
 * Shows a colour as a swatch and lets the user edit it in a dialog of its own. Live changes from
 * the dialog are stored, announced and painted, and its accepted and rejected signals become
 * closed(true) and closed(false).
 */
#include "gui/colorchooserwidget.h"

#include <QPainter>
#include <QPen>

#include "app/globals.h"
#include "gui/colordialog.h"

ColorChooserWidget::ColorChooserWidget(QWidget *parent)
    : QWidget(parent)
    , m_dialog(new ColorDialog(mainWindowInstance))
{
    m_dialog->hide();
    connect(m_dialog, &ColorDialog::colorChanged, this, &ColorChooserWidget::colorChanged);
    connect(m_dialog, &QDialog::accepted, this, [this] { emit closed(true); });
    connect(m_dialog, &QDialog::rejected, this, [this] { emit closed(false); });
}

ColorChooserWidget::~ColorChooserWidget()
{
    // The pointer is null if the main window has already deleted the dialog, and deleting null
    // does nothing.
    delete m_dialog.data();
}

void ColorChooserWidget::setColor(rgb8 color)
{
    m_color = color;
    update();
}

void ColorChooserWidget::open()
{
    if (m_dialog)
        m_dialog->openWithColor(m_color);
}

void ColorChooserWidget::colorChanged(rgb8 color)
{
    // Stored before the signal, so that a receiver calling color() gets the new value.
    m_color = color;
    emit valueChanged();
    update();
}

void ColorChooserWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(m_color.r, m_color.g, m_color.b));
    painter.setPen(QPen(QBrush(Qt::black), qreal(dpiFactor), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
}

void ColorChooserWidget::mousePressEvent(QMouseEvent *)
{
    open();
}
