#pragma once

#include <QString>

#include <span>

class QWidget;
class THxuLang;

// A text of a part in German and English. Id is "<control>.Caption" or "<control>.Hint" for a
// control found by object name, or, for a message or a changing caption, its German text itself
// (with %1 where the caller fills something in).
struct TPartText
{
    const char *Id;
    const char *German;
    const char *English;
};

// The part's translation component, named Name, holding Texts and linked to the program's language
// dispatcher: switching the language switches the part together with the frame. The component is
// a child of Part.
THxuLang *CreatePartLang(QWidget *Part, const QString &Name, std::span<const TPartText> Texts);

// Sets the captions and hints of Part's controls in the active language.
void ApplyPartTexts(QWidget *Part, const THxuLang *Lang, std::span<const TPartText> Texts);

// A message or changing caption, given by its German text, in the active language.
QString PartText(const THxuLang *Lang, const QString &German);
