#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/seriesref.h"
#include "logger/decoders.h"

class Gauge;
class LogBookList;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class WindowServices;

// The station archive: its series, imports of logger files into it, and the choice of a
// series and a period that the main window then loads as it loads a file. A window of its
// own beside the main window, which never waits for it.
class ArchiveWindow : public QWidget {
    Q_OBJECT
  public:
    // `load` hands a chosen series to the main window.
    ArchiveWindow(QWidget* parent, std::function<logger::CalendarFormat()> calendar,
                  WindowServices& services, std::function<void(const archive::SeriesRef&)> load);
    ~ArchiveWindow() override;

    void showAndRaise();
    void setLanguage(int langIndex);
    // The calendar format was switched: the periods and the date edits follow it.
    void calendarChanged();

    // The archive shown and imported into; its series are read at once.
    void setLocation(const std::string& location);
    const std::string& location() const { return location_; }
    // Reads the archive's series again; an archive not made yet has none.
    void refresh();
    const std::vector<archive::SeriesInfo>& series() const { return series_; }

    void importClicked();
    void changeClicked();
    // A location typed into the location field (a file, or a server's address) and
    // confirmed with Return.
    void locationTyped();
    void loadClicked();
    // Imports the files one by one on a thread of their own while the gauge follows;
    // each file's line goes to the log, and the files that failed to the error box.
    void importFiles(const QStringList& names);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // The constructor's steps, in the order the controls are made.
    void makeArchiveChoice();
    void makeSeriesList();
    void makeImportControls();
    void makePeriodControls();
    void layOut();
    void connectCommands();

    QString text(const char* key) const;
    // Reads the archive's series into the list; what went wrong, or an empty text.
    QString readSeries();
    void fillTable();
    void seriesChosen();
    void showPeriodEnds();
    QString shownLocation() const;

    std::function<logger::CalendarFormat()> calendar_;
    WindowServices& services_;
    std::function<void(const archive::SeriesRef&)> load_;
    std::string location_;
    std::vector<archive::SeriesInfo> series_;
    bool busy_ = false;
    bool unread_ = false;  // the last reading of the archive failed
    int lang_ = 0;

    QLabel* locationCaption_;
    QLineEdit* locationEdit_;
    QPushButton* change_;
    QTableWidget* table_;
    QPushButton* import_;
    Gauge* gauge_;
    QLabel* importState_;
    QPlainTextEdit* log_;
    QCheckBox* fromCheck_;
    QDateEdit* fromEdit_;
    QCheckBox* toCheck_;
    QDateEdit* toEdit_;
    QPushButton* loadButton_;
    LogBookList* logBook_;
};
