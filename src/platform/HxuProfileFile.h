#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The lines of one profile (INI) file. Lines the profile functions do not touch stay byte for byte
// as they were: comments, lines of other programs, the file's line ends. Section and key names
// compare without regard to case; the first of two equal sections or keys is the one that counts.
class TProfileText
{
public:
    static TProfileText Parse(const QByteArray &Data);
    QByteArray Serialize() const;

    // What the profile functions trim from both ends of names and values: blank, TAB, LF, VT, FF
    // and CR. A value that begins or ends with one of them does not read back as it was written.
    static bool IsTrimmedChar(QChar Ch);

    // The value trimmed of blanks, one pair of enclosing quotes removed.
    std::optional<QString> Value(const QString &Section, const QString &Key) const;
    // The value trimmed of blanks, quotes and all.
    std::optional<QString> RawValue(const QString &Section, const QString &Key) const;
    QStringList SectionNames() const;
    QStringList Keys(const QString &Section) const;

    // False, with nothing changed, for a name the file could not give back: a key that is empty or
    // holds "=" or a line break, or whose line (with its value) would read as a comment or a
    // section header; a section name that holds a line break or would not read back whole ("]"
    // inside is fine: a name runs to the last "]" of its line).
    bool SetValue(const QString &Section, const QString &Key, const QString &Value);
    static bool IsWritableSection(const QString &Section);
    static bool IsWritableKey(const QString &Key);
    static bool IsWritableEntry(const QString &Section, const QString &Key, const QString &Value);
    bool RemoveKey(const QString &Section, const QString &Key);
    bool RemoveSection(const QString &Section);

private:
    enum class TKind
    {
        Other,
        Section,
        Entry,
    };
    struct TLine
    {
        QByteArray Raw; // without its line end
        QByteArray End; // the line's own end: LF, CR LF, or nothing on a last line
        TKind Kind = TKind::Other;
        QString Name; // section name or key, trimmed
        QString Fold;
    };

    static TLine ParseLine(const QByteArray &Raw);
    static TLine EntryLine(const QString &Key, const QString &Value);
    static bool ReadsAsEntry(const TLine &Line, const QString &Key);
    void EndLastLine();
    int FindSection(const QString &Section) const;
    int SectionEnd(int Header) const;
    int FindKey(int Header, const QString &Key) const;

    QList<TLine> FLines;
    QByteArray FBom;
    QByteArray FLineEnd = "\n"; // the end of new lines: that of the file's first line
};

// A profile file with the semantics of the Windows private-profile functions: each call reads the
// file; a write replaces the whole file atomically (a new file renamed over the old one), so a
// crash leaves either the old or the new file. Reading never creates the file. A file that exists
// but cannot be read counts as empty for reading and is never overwritten: what it holds may be
// the user's, and this program could not see it.
class TProfileFile
{
public:
    explicit TProfileFile(const QString &FileName);

    QString FileName() const { return FFileName; }

    QString ReadString(const QString &Section, const QString &Key, const QString &Default);
    QStringList ReadSectionNames();
    QStringList ReadSectionKeys(const QString &Section);
    // The whole file for several reads at once; empty when it is missing or unreadable.
    TProfileText Read();

    // False when the file could not be replaced or the names were refused (see SetValue).
    bool WriteString(const QString &Section, const QString &Key, const QString &Value);
    bool DeleteKey(const QString &Section, const QString &Key);
    bool EraseSection(const QString &Section);
    // Several changes with one read and one replacement of the file.
    bool Edit(const std::function<void(TProfileText &)> &Change);

private:
    std::optional<TProfileText> Load();

    QString FFileName;
    bool FWarned = false;
};
