#pragma once
// The extensions page: the maker's add-on programs in two lists, those installed here (a card with
// an Open button each) and those for sale (picture, texts, price, discount, Buy). The page checks
// the connection and loads the catalogue in the background from the editor's start; items the user
// has not seen raise onShowNewPlugin, which lights the mode bar's badge.

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QSet>

#include "notices/catalogue.h"

class QLabel;
class QListWidget;
class QPushButton;
class QSignalMapper;
class QThread;
class QTimer;

class PluginWidget : public QDialog {
    Q_OBJECT
public:
    explicit PluginWidget(QWidget *parent = nullptr);
    ~PluginWidget() override;

    // Called once: empty arguments take the defaults (cache "<current folder>/Temp", the product
    // site's "plugins" catalogue, "test.txt", "news1.png").
    void start(QString cacheFolder, QString baseUrl, QString textFileName, QString pictureFileName);

    // How long the page waits for its workers when it goes away.
    static constexpr int WorkerWaitMs = 3000;

signals:
    void onShowNewPlugin();

public slots:
    void hideNewLabel();
    void setItemForBuyMenu(itemModel item);
    void setItemForExtensionsMenu(QString pathToExe, QString name);
    void setNextCurrent();
    void setBackCurrent();
    void scrollingExtensionsMenu(int indexButton);
    void startApplication(QString path);
    void openLink(QString link);
    void goToWebsite();
    void updateStateConnection(bool state);
    void updateProgressBar();

public:
    // Drops wheel turns over the three lists: they move only by the arrows and page buttons.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void initInterface();
    void showLoadFailure();
    void addPurchaseCard(QListWidget *list, const QImage &image, const QString &title,
                         const QString &description, const QString &price, const QString &order,
                         const QString &discount, bool isNew);
    void addInstalledCard(QListWidget *list, const QString &name, const QString &programPath);
    void addPlaceholderItem(QListWidget *list);
    void addPageButton(int index);
    void checkNewItem(const QString &key);
    void stopWorkers();

    int purchaseCount = 0;
    int installedCount = 0;
    int pageButtonCount = 0;
    int progressTicks = 0;
    bool pageOpened = false;
    QString cacheFolder;
    QString baseUrl;
    QString pictureFileName;
    QString textFileName;
    QPointer<QThread> workerThread;
    QPointer<QThread> probeThread;
    Parser *parser = nullptr;
    QTimer *progressTimer = nullptr;
    CheckConnection *connectionCheck = nullptr;
    QSignalMapper *pageMapper = nullptr;
    QSignalMapper *openMapper = nullptr;
    QSignalMapper *buyMapper = nullptr;

    // The form's widgets.
    QLabel *pwLabelYourExtensions = nullptr;
    QListWidget *pwListWidgetYourExtensions = nullptr;
    QLayout *horizontalLayout_3 = nullptr;
    QLabel *label = nullptr;
    QWidget *line = nullptr;
    QLabel *pwLabelAccessToBuy = nullptr;
    QListWidget *pwListWidgetAccessToBuyCol1 = nullptr;
    QListWidget *pwListWidgetAccessToBuyCol2 = nullptr;
    QLabel *pwLabelIndex = nullptr;
    QPushButton *pwButtonBack = nullptr;
    QPushButton *pwButtonNext = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *label_3 = nullptr;
    QPushButton *pwButtonSite = nullptr;

    bool m_started = false;
    StopFlag m_stop;
    QMetaObject::Connection m_stateConnection;
    QMetaObject::Connection m_buyConnection;
    QMetaObject::Connection m_extensionsConnection;
    // Programs the install record named; Open starts nothing else.
    QSet<QString> m_programs;
};
