#pragma once
// Opens a help page of the maker's site in the browser. The addresses come from translatable
// texts, so only https addresses with a host are handed to the desktop; anything else is refused
// and logged. Returns whether the address was handed over.

class QString;

bool openHelpLink(const QString &link);
