#pragma once

#include <QString>
#include <QStringView>

// The title the program shows for itself outside its own caption bar (the
// message box caption): the program file's name up to its first point, first
// letter as it is and every later letter in lower case. "/opt/VARDELLO.EXE"
// gives "Vardello".
[[nodiscard]] QString applicationTitle(QStringView programPath);
