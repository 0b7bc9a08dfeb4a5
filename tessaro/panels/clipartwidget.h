#pragma once
// The clipart panel: the catalogue of pictures by category, adding a catalogue picture or a
// picture file as a new clipart layer, replacing the selected layer's picture, deleting layers,
// and the selected layer's opacity and shadow.

#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>

#include "presets/clipartpreset.h"
#include "presets/preset.h"

class QListWidgetItem;

class Clipart;
class ToolSet;

namespace Ui {
class ClipartWidget;
}

class ClipartWidget : public QWidget {
    Q_OBJECT
public:
    // The window's canvas tools (not owned).
    void setTools(ToolSet *tools) { m_tools = tools; }
    explicit ClipartWidget(QWidget *parent = nullptr);
    ~ClipartWidget() override;

    // One tile of the catalogue.
    struct ClipartItem {
        QImage preview;
        QString path; // file path, or the "choose from file" marker
        QListWidgetItem *item = nullptr;
    };
    static const QString CustomMarker;

    Ui::ClipartWidget *form() const { return ui; }
    const QMap<QListWidgetItem *, QString> &itemPaths() const { return paths; }
    const QMap<QString, QVector<ClipartItem>> &categories() const { return categoryItems; }

    // The category lines of "cliparts/order.dat": a byte-order mark chooses the encoding (else the
    // locale's), lines are trimmed and kept even when empty (a final line break gives an empty
    // last entry).
    static QStringList readOrder(const QByteArray &data);

    // Prepares the panel each time the tool opens: catalogue page, no selection, a fresh backup.
    void enterTool();

    Preset backup;
    // Runs instead of the open-file dialog when set; returns the chosen path or an empty string.
    std::function<QString(const QString &start, const QString &filter)> chooseFile;

signals:
    void completeButtonClicked();
    void valueChanged();
    void setQuestionLink(QString link);

public slots:
    void addPreview(QImage preview, QString name, QString category);
    void readPreset(Preset &preset);
    void setPreset(Preset preset);
    void setSinglePreset(ClipartPreset preset);
    void setDefault(Preset preset);
    void cancel();
    void checkUiEnable();
    void addImage(QString path);
    bool openCustomImage();
    void clipartMode();
    void settingsMode();
    void reset();
    void on_previewWidget_itemClicked(QListWidgetItem *item);
    void on_loadButton_clicked();
    void on_deleteButton_clicked();
    void on_sAngleSlider_valueChanged(int value);
    void on_sAngleSpinBox_valueChanged(double arg1);
    void on_addButton_clicked();
    void on_completeButton_clicked();
    void on_cancelButton_clicked();
    void on_clipartButton_clicked();
    void on_settingsButton_clicked();
    void on_addButton_2_clicked();
    void on_sSoftessSlider_valueChanged(int value);
    void on_sShiftSlider_valueChanged(int value);
    void on_categoryBox_currentIndexChanged(const QString &arg1);

private:
    ToolSet *m_tools = nullptr;
    Clipart *tool() const;
    void shadowLevelRule(int value);
    void refresh();
    void appendTile(QListWidgetItem *item, const QImage &picture);
    QImage customTilePicture() const;
    int selection() const;

    Ui::ClipartWidget *ui;
    QMap<QListWidgetItem *, QString> paths;
    QMap<QString, QVector<ClipartItem>> categoryItems;
    QListWidgetItem *firstItem = nullptr;
};
