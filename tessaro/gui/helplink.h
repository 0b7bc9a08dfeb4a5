#pragma once
// Opens a help page of the maker's site in the browser. The addresses come from translatable
// texts, so only https addresses with a host are handed to the desktop; anything else is refused
// and logged. Addresses on the reserved placeholder domains, which a build without real sites
// carries, are never opened either. Returns whether the address was handed over.

class QString;
class QUrl;

bool openHelpLink(const QString &link);

// True for a host under one of the reserved example domains (".example", ".invalid", ".test",
// "example.com", "example.net", "example.org"): a stand-in that no browser should be sent to.
bool isPlaceholderAddress(const QUrl &url);
