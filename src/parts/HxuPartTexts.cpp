/*
 * Builds a part's translation component from a table of German and English texts, then uses it to
 * set control captions and hints or to translate single messages; CreatePartLang comes first, and
 * the other two functions read the component it returns.
 */
#include "parts/HxuPartTexts.h"

#include "lang/HxuDmLang.h"

#include <QVariant>
#include <QWidget>

THxuLang *CreatePartLang(QWidget *Part, const QString &Name, std::span<const TPartText> Texts)
{
    auto *Lang = new THxuLang(Name, TDmLangHxu::LanguageTags(), Part);
    Lang->setObjectName(QStringLiteral("siLang") + Name);
    for (const TPartText &T : Texts)
        Lang->AddString(QString::fromUtf8(T.Id), {QString::fromUtf8(T.German), QString::fromUtf8(T.English)});
    Lang->SetLangDispatcher(DmLangHxu()->LangDisp);
    return Lang;
}

void ApplyPartTexts(QWidget *Part, const THxuLang *Lang, std::span<const TPartText> Texts)
{
    for (const TPartText &T : Texts) {
        const QString Id = QString::fromUtf8(T.Id);
        const qsizetype Dot = Id.lastIndexOf(QLatin1Char('.'));
        const QString Kind = Id.mid(Dot + 1);
        // An Id with no dot, or one whose last part is neither Caption nor Hint, is a message text
        // and is skipped here; "ChkAnswers.Hint", for example, sets the toolTip of the child named
        // "ChkAnswers".
        if (Dot < 0 || (Kind != QLatin1String("Caption") && Kind != QLatin1String("Hint")))
            continue;
        QObject *Control = Part->findChild<QObject *>(Id.left(Dot));
        if (Control)
            Control->setProperty(Kind == QLatin1String("Caption") ? "text" : "toolTip",
                                 Lang->GetTextOrDefault(Id));
    }
}

QString PartText(const THxuLang *Lang, const QString &German)
{
    const QString Text = Lang ? Lang->GetTextOrDefault(German) : QString();
    return Text.isEmpty() ? German : Text;
}
