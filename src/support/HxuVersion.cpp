/*
 * Joins the compiled-in major, minor, patch and build numbers into dotted version text.
 */
#include "support/HxuVersion.h"

QString HxuProgramVersionShort()
{
    return QStringLiteral("%1.%2.%3")
        .arg(SERTAVO_VERSION_MAJOR)
        .arg(SERTAVO_VERSION_MINOR)
        .arg(SERTAVO_VERSION_PATCH);
}

QString HxuProgramVersion()
{
    return HxuProgramVersionShort() + QLatin1Char('.') + QString::number(HxuProgramBuild());
}
