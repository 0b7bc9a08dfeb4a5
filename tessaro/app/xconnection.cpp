/*
 * Opens a private xcb connection, looks up atoms over it and disconnects at the end. An atom
 * lookup waits for the server's reply, so it costs a full round trip.
 */
#include "app/xconnection.h"

#include <cstdlib>

XConnection::XConnection(const QByteArray &display)
{
    connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    // A failed connection is still an object to disconnect.
    open = connection && !xcb_connection_has_error(connection);
}

XConnection::~XConnection()
{
    if (connection)
        xcb_disconnect(connection);
}

xcb_atom_t XConnection::atom(const QByteArray &name, bool onlyIfExists) const
{
    if (!open)
        return XCB_ATOM_NONE;
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, onlyIfExists ? 1 : 0, uint16_t(name.size()), name.constData()),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // The caller owns an xcb reply; free() also accepts the null of a failed request.
    std::free(reply);
    return atom;
}
