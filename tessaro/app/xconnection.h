#pragma once

#include <QByteArray>
#include <xcb/xcb.h>

// A short X connection of the program's own, for what the toolkit's connection (not public) cannot
// be asked: atoms, selection owners. Closed when it goes.
class XConnection
{
public:
    // `display` empty: the one $DISPLAY names.
    explicit XConnection(const QByteArray &display = QByteArray());
    ~XConnection();
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    bool isOpen() const { return open; }
    int screen() const { return screenNumber; }
    xcb_connection_t *get() const { return connection; }
    // The atom of that name; XCB_ATOM_NONE on failure, or when it does not exist and `onlyIfExists`.
    xcb_atom_t atom(const QByteArray &name, bool onlyIfExists = false) const;

private:
    xcb_connection_t *connection = nullptr;
    int screenNumber = 0;
    bool open = false;
};
