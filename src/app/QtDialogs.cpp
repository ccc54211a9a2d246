#include "app/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <vector>

#include "app/LogBox.h"

QString QtFilterFromPipes(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pats = parts[i + 1];
        pats.replace(';', ' ');
        out << parts[i] + " (" + pats + ")";
    }
    return out.join(";;");
}

QString OpenDialogFileName(const QString& path, const QString& defaultExt)
{
    const QFileInfo info(path);
    if (defaultExt.isEmpty() || info.fileName().contains('.') || info.exists())
        return path;
    return path + '.' + defaultExt;
}

namespace {

QString DefaultSuffix(const FileDialogSpec& request)
{
    QString ext = QString::fromStdString(request.defaultExt);
    ext.remove(QRegularExpression("^\\*?\\."));
    return ext;
}

// QFileDialog adds its default suffix to every name without one, also to a file that exists as it is, and then
// looks for that name. Here the suffix is set for each accepted name, from OpenDialogFileName.
class OpenFileDialog : public QFileDialog {
public:
    OpenFileDialog(QWidget* parent, const QString& title, QString ext)
        : QFileDialog(parent, title), ext_(std::move(ext))
    {
    }

protected:
    void accept() override
    {
        setDefaultSuffix(QString());
        const QStringList chosen = selectedFiles();
        const bool add = chosen.size() == 1 && OpenDialogFileName(chosen.front(), ext_) != chosen.front();
        setDefaultSuffix(add ? ext_ : QString());
        QFileDialog::accept();
    }

private:
    QString ext_;
};

} // namespace

std::optional<std::string> QtDialogs::RunOpenDialog(const FileDialogSpec& request, const std::string& folder)
{
    OpenFileDialog dlg(parent_, QString::fromStdString(request.title), DefaultSuffix(request));
    dlg.setDirectory(QString::fromStdString(folder));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilter(QtFilterFromPipes(request.filter));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().first().toStdString();
}

std::optional<std::string> QtDialogs::RunSaveDialog(const FileDialogSpec& request, const std::string& folder)
{
    QFileDialog dlg(parent_, QString::fromStdString(request.title));
    dlg.setDirectory(QString::fromStdString(folder));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilter(QtFilterFromPipes(request.filter));
    dlg.setDefaultSuffix(DefaultSuffix(request));
    if (!request.fileName.empty())
        dlg.selectFile(QString::fromStdString(request.fileName));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().first().toStdString();
}

namespace {

// What a box shows of each character: every kind of line break ("\r\n", a lone "\r", NEL, LS, PS, VT, FF) is
// "\n", a tab is a blank, and the other control characters (C0, DEL, C1) show as U+FFFD.
QString BoxCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 || c == 0x2029)
            out += u'\n';
        else if (c == u'\t')
            out += u' ';
        else if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            out += QChar(0xFFFD);
        else
            out += QChar(c);
    }
    return out;
}

// Zero-width spaces in each stretch where the text may not break that is wider than `width`: the pieces are as
// wide as fit, cut between grapheme clusters, so never inside a surrogate pair nor before a combining mark.
QString WithBreaks(const QString& text, const QFontMetricsF& metrics, qreal width)
{
    QString out;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    QTextBoundaryFinder chars(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype from = 0, to = lines.toNextBoundary(); to != -1; from = to, to = lines.toNextBoundary()) {
        qsizetype end = to; // blanks at the end of a line take no room
        while (end > from && text[end - 1].isSpace())
            --end;
        qsizetype piece = from;
        if (metrics.horizontalAdvance(text.mid(from, end - from)) > width) {
            chars.setPosition(from);
            for (qsizetype fits = from, at = chars.toNextBoundary(); at != -1 && at <= end;
                 fits = at, at = chars.toNextBoundary()) {
                if (fits > piece && metrics.horizontalAdvance(text.mid(piece, at - piece)) > width) {
                    out += QStringView(text).mid(piece, fits - piece);
                    out += QChar(0x200B);
                    piece = fits;
                }
            }
        }
        out += QStringView(text).mid(piece, to - piece);
    }
    return out;
}

// `text` in at most `lines` lines of a label `width` wide: a text of more keeps its first and its last lines with a
// line "…" between them. A line that wraps counts as the lines it takes, and may itself be cut where it wraps.
QString WithinLines(const QString& text, const QWidget& label, qreal width, int lines)
{
    std::vector<std::pair<qsizetype, qsizetype>> shown; // [from, to) of each line the label shows
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WordWrap);
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype to = text.indexOf(u'\n', from);
        if (to == -1)
            to = text.size();
        QTextLayout layout(text.mid(from, to - from), label.font(), &label);
        layout.setTextOption(wrap);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            shown.emplace_back(from + line.textStart(), from + line.textStart() + line.textLength());
        }
        layout.endLayout();
        from = to + 1;
    }
    if (shown.size() <= static_cast<size_t>(lines))
        return text;
    const size_t tail = static_cast<size_t>(lines - 1) / 2, head = static_cast<size_t>(lines - 1) - tail;
    return text.left(shown[head - 1].second) + u'\n' + QChar(0x2026) + u'\n' +
           text.mid(shown[shown.size() - tail].first);
}

// A box's text fits on the screen: about 1,000 characters at most, each shown as a character, in at most `lines`
// lines of a `label` whose text wraps at `width`. A text without a stretch wider than that where it may not break
// is shown as it is.
QString BoxText(const std::string& text, const QWidget& label, qreal width, int lines)
{
    constexpr qsizetype kLength = 1000;
    const QString shown =
        WithBreaks(BoxCharacters(ShownText(text, kLength)), QFontMetricsF(label.font(), &label), width);
    return WithinLines(shown, label, width, std::max(lines, 3));
}

// Every box of the program: the text, as plain text, and an OK button.
void ShowBox(QMessageBox::Icon icon, QWidget* owner, const QString& caption, const std::string& text)
{
    QMessageBox box(icon, caption, QString(), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText); // names from files are not markup
    // A box is min(screen width / 2, 500) px wide before QMessageBox widens it for a word that does not fit;
    // its label gets what the margins and the icon leave of that. Half the screen's height is the most it shows.
    const QRect screen = box.screen()->availableGeometry();
    box.layout()->setGeometry(QRect(0, 0, std::min(screen.width() / 2, 500), screen.height()));
    const QWidget* label = box.findChild<QLabel*>("qt_msgbox_label");
    if (!label)
        label = &box;
    const int lines = static_cast<int>(screen.height() / 2 / QFontMetricsF(label->font(), label).lineSpacing());
    box.setText(BoxText(text, *label, label->contentsRect().width(), lines));
    box.exec();
}

} // namespace

void QtDialogs::MessageBox(const std::string& text)
{
    ShowBox(QMessageBox::NoIcon, parent_, QApplication::applicationName(), text);
}

void QtDialogs::Warning(const std::string& text)
{
    ShowBox(QMessageBox::Warning, parent_, QApplication::applicationName(), text);
}

void QtDialogs::Information(const std::string& text)
{
    ShowBox(QMessageBox::Information, parent_, QApplication::applicationName(), text);
}

void QtDialogs::SystemMessageBox(const std::string& text, const std::string& caption)
{
    ShowBox(QMessageBox::NoIcon, nullptr, QString::fromStdString(caption), text);
}

std::string QtDialogs::InputBox(const std::string& caption, const std::string& prompt, const std::string& preset)
{
    bool ok = false;
    const QString s = QInputDialog::getText(parent_, QString::fromStdString(caption), QString::fromStdString(prompt),
                                            QLineEdit::Normal, QString::fromStdString(preset), &ok);
    return ok ? s.toStdString() : preset;
}

void QtDialogs::ErrorBox(const std::string& text)
{
    ShowBox(QMessageBox::Critical, parent_, QApplication::applicationName(), text);
}
