// SPDX-License-Identifier: Apache-2.0
#include "template/DesignerSettings.h"

#include <QStringList>

#include "app/BoundedText.h"
#include "app/Error.h"

namespace ostrivan::templ {

// Reads the settings from the environment into a new value on each call. The two switches are on
// only for exactly "1", and the first malformed parameter line throws, so no partly filled result
// is returned.
DesignerSettings DesignerSettings::fromEnvironment() {
    DesignerSettings s;
    s.templateFile = qEnvironmentVariable("OSTRIVAN_TEMPLATE");
    s.check = qEnvironmentVariable("OSTRIVAN_TEMPLATE_CHECK") == u"1";
    s.templateRequired = qEnvironmentVariable("OSTRIVAN_TEMPLATE_REQUIRED") == u"1";
    const QString lines = QString::fromUtf8(qgetenv("OSTRIVAN_TEMPLATE_PARAMETERS"));
    for (const QString& line : lines.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(u'=');
        const QString name = line.left(equals).trimmed();
        // Without an equals sign left(-1) yields the whole line, so the name alone would not
        // reveal the error.
        if (equals < 0 || name.isEmpty())
            throw Error(QStringLiteral("模板参数“%1”应写成 名称=值(OSTRIVAN_TEMPLATE_PARAMETERS)")
                            .arg(bounded(line)));
        // Splits at the first equals sign and trims only the name: " A = b=c" gives "A" and "
        // b=c".
        s.parameters.append({name, line.mid(equals + 1)});
    }
    return s;
}

}  // namespace ostrivan::templ
