#include "shell/preferenceswidget.h"

#include "app/appconfig.h"
#include "gui/centerbtnstyle.h"
#include "shell/styleregistry.h"

#include "ui_preferenceswidget.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

PreferencesWidget::PreferencesWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::PreferencesWidget)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    // The fixed-size hint means nothing to X11 window managers.
    setFixedSize(282, 94);
    fillStyles();
    loadPreferences();
}

PreferencesWidget::~PreferencesWidget() { delete ui; }

QCheckBox *PreferencesWidget::gpuCheckBox() const { return ui->useGpuCheckBox; }
QComboBox *PreferencesWidget::styleComboBox() const { return ui->styleComboBox; }

void PreferencesWidget::savePreferences() { AppConfig::instance().save(); }

void PreferencesWidget::loadPreferences()
{
    AppConfig &config = AppConfig::instance();
    config.load();
    // Without a GPU view the option was switched off for this run; the store does not undo that.
    if (!ui->useGpuCheckBox->isEnabled())
        config.useGpu = false;
    ui->useGpuCheckBox->setChecked(config.useGpu);
}

void PreferencesWidget::fillStyles()
{
    // Muted first: clearing already reports an index change.
    fillingStyles = true;
    ui->styleComboBox->clear();
    ui->styleComboBox->addItems(styleRegistry().keys());
    const QString key = defaultStyleKey();
    if (!key.isEmpty())
        ui->styleComboBox->setCurrentText(key);
    setProxyBaseStyle();
    fillingStyles = false;
}

void PreferencesWidget::setProxyBaseStyle()
{
    // The button proxy gets a style of the application's kind, never the application's own style
    // object: a proxy takes ownership of its base and becomes that style's proxy, so the
    // application's style would then draw through the proxy that draws through it, without end.
    QStyle *current = QApplication::style();
    if (qstrcmp(current->metaObject()->className(), "QStyleSheetStyle") == 0) {
        // The application's sheet wraps the style it was set over, its child.
        if (QStyle *wrapped = current->findChild<QStyle *>(QString(), Qt::FindDirectChildrenOnly))
            current = wrapped;
    }
    const QString kind = current->objectName();
    CenterBtnStyle *proxy = CenterBtnStyle::instance();
    if (kind.isEmpty() || proxy->baseStyle()->objectName() == kind)
        return;
    if (QStyle *own = QStyleFactory::create(kind))
        proxy->setBaseStyle(own);
}

void PreferencesWidget::setGpuChecked(bool checked)
{
    if (!ui->useGpuCheckBox->isEnabled())
        return;
    ui->useGpuCheckBox->setChecked(checked);
}

void PreferencesWidget::disableGpuOption()
{
    ui->useGpuCheckBox->setChecked(false);
    ui->useGpuCheckBox->setEnabled(false);
}

void PreferencesWidget::on_useGpuCheckBox_toggled(bool checked)
{
    AppConfig::instance().useGpu = checked;
    emit gpuChanged();
}

void PreferencesWidget::on_okButton_clicked()
{
    savePreferences();
    close();
}

void PreferencesWidget::on_cancelButton_clicked()
{
    loadPreferences();
    close();
}

void PreferencesWidget::on_styleComboBox_currentIndexChanged(const QString &name)
{
    if (fillingStyles)
        return;
    // A name that is no toolkit style leaves the current style as it is.
    QApplication::setStyle(name);
    qApp->setStyleSheet(styleSheetOf(name));
}

void PreferencesWidget::closeEvent(QCloseEvent *event)
{
    loadPreferences();
    QWidget::closeEvent(event);
}

void PreferencesWidget::paintEvent(QPaintEvent *)
{
    // Lets style sheets paint this plain widget's background.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
