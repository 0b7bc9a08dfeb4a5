#pragma once
// The preferences window: "Use GPU" and the interface style. It loads and saves the settings group
// "Preferences" through AppConfig and tells the main window when the GPU choice changes. The style
// choice applies at once and is not stored.

#include <QWidget>

namespace Ui {
class PreferencesWidget;
}

class QCheckBox;
class QComboBox;

class PreferencesWidget : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesWidget(QWidget *parent = nullptr);
    ~PreferencesWidget() override;

    // Writes the three switches of AppConfig into the group "Preferences".
    static void savePreferences();
    // Reads the group into AppConfig and shows useGpu in the check box.
    void loadPreferences();
    // Lists the style registry in the combo box; the dark style is current.
    void fillStyles();
    // Checks or unchecks the GPU box; nothing once the option is disabled.
    void setGpuChecked(bool checked);
    // Unchecks and disables the GPU box for the rest of the run (no GPU view).
    void disableGpuOption();

    QCheckBox *gpuCheckBox() const;
    QComboBox *styleComboBox() const;

signals:
    void gpuChanged();

private slots:
    void on_useGpuCheckBox_toggled(bool checked);
    void on_okButton_clicked();
    void on_cancelButton_clicked();
    void on_styleComboBox_currentIndexChanged(const QString &name);

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The button proxy draws over a style of the application's current kind.
    static void setProxyBaseStyle();

    Ui::PreferencesWidget *ui;
    bool fillingStyles = false;
};
