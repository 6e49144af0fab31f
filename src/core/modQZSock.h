#pragma once

#include <QString>

// HTML to text, delimited fields, URL parts and query encodings. Searches ignore case; trims remove
// spaces only; every function returns a new string.
namespace modQZSock {

// Tags removed; P, DL and closing headings become a blank line, BR a line break, HR a rule line.
// Entities are not decoded.
QString StripHTML(const QString& html);
// Field `field` (from 1) of the text split at `delimiter`; "" when there are fewer fields.
QString ParseString(const QString& text, const QString& delimiter, int field);
// The path after the host, without its leading "/": "//host/x/y.htm?q=1" -> "x/y.htm?q=1".
QString GetURLPath(const QString& url);
// Host and folders, without scheme, file name and query: "//host/b/c/page.htm" -> "host/b/c".
QString GetURLFolder(const QString& url);
// Every byte of the text's ANSI (here UTF-8) form as "%XX": "a b" -> "%61%20%62".
QString EncodedStringX(const QString& text);
// Form encoding of query text (also names the last-result files): blank as "+", the listed
// punctuation as "%XX", letters, digits, "*-._@" and non-ASCII characters unchanged.
QString URLEncode(const QString& text);
// A form-encoded text made fit for a file name: control characters and halves of broken character
// pairs escaped as the encoding escapes ("%09", "%uD800"). Every "%" of an encoded text starts an
// escape, so two texts never share a name through characters a file name cannot hold.
QString FileNameEscapes(const QString& encoded);

} // namespace modQZSock
