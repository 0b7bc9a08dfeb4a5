#pragma once
// The update notice: fetches the update list "updates2.txt" from the product's site, compares its
// version with the program's, and when the site's is newer shows the picture "updates-full-1.png"
// with invisible click areas (download page, close) placed by the list. Otherwise it puts a short
// message into its window, which only the menu's check shows.

#include <QDialog>
#include <QRect>

#include <memory>

class DrawWidget;
class QLabel;
class QNetworkReply;
class QPushButton;
class SafeNetworkManager;

class UpdateWidget2 : public QDialog {
    Q_OBJECT
public:
    // A null reference rectangle means the default screen's available area.
    explicit UpdateWidget2(const QRect &reference = QRect(), QWidget *parent = nullptr);
    ~UpdateWidget2() override;

    // Requests the update list; one list reply is handled per notice.
    void start();

    // The program's version as the list compares it: major "." minor.
    static QString programVersion();
    QRect referenceRect() const { return m_reference; }
    // The message text put into the window, empty while there is none.
    QString messageText() const;

private slots:
    void finished(QNetworkReply *replay);
    void finishedPng(QNetworkReply *replay);
    void on_downloadButton_clicked();
    void on_closeButton_clicked();
    void on_exitButton_upd2_clicked();

private:
    QPoint centredPosition() const;
    void showMessage(const QString &text);
    void placeButtons(const QStringList &lines, int countIndex);
    void setPicture(const QImage &image);

    QPushButton *downloadButton = nullptr;
    QPushButton *closeButton = nullptr;
    DrawWidget *imageWidget = nullptr;
    QPushButton *exitButton_upd2 = nullptr;
    QLabel *messageLabel = nullptr;

    std::unique_ptr<SafeNetworkManager> m_manager;
    QMetaObject::Connection m_listConnection;
    QMetaObject::Connection m_pictureConnection;
    std::unique_ptr<QImage> m_picture;
    QRect m_reference;
    bool m_started = false;
    // The caller already showed the window when the list arrived (the menu's check).
    bool m_shownByCaller = false;
};
