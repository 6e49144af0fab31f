#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

// The main window's image list: small pictures of the engines, projects, sites and keywords, keyed
// as the lists ask for them. Drawn once by the program (no picture files to install).
namespace MainImages {

// Every key of the list, in list order.
const QStringList& Keys();
// True when the list has a picture under `key` (compared without regard to case).
bool Has(const QString& key);
// The picture of `key`; the generic engine picture for an unknown key.
QIcon Icon(const QString& key);

// The picture key for an engine name: the name before a "(" that a ")" follows, in upper case,
// when the list has it ("Google(CN)" gives "GOOGLE"); "Engine" otherwise.
QString GetEngineIconKey(const QString& engineName);

// Resource path of the keyword grid's picture (for a grid cell).
QString KeywordPicture();

} // namespace MainImages
