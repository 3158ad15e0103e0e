#pragma once
// The master-data editors of the settings dialog: the grids of the page
// "Verwaltung" (project types, template groups with their templates, text
// phrases, task categories) and the central document folders of the page
// "Dokumente". The editor finds the dialog's pages by object name and puts
// its grids and buttons into them; every grid is bound to a dataset on the
// main connection, rows reach the database one by one, and a delete is a
// soft delete.

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QMenu;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kl {

class TADODataSet;
class TDBGrid;
class TDataSource;

// The image a cell of an icon column shows: the stored value, at most the
// last image of the list; -1 (an empty cell) without a value or below
// FirstDrawn.
int MasterDataIconImage(const QVariant& Value, int ImageCount, int FirstDrawn);

// The box layout a page of the settings dialog puts the editor's controls
// in: the page's own vertical layout, else a new one.
QVBoxLayout* ConfigPageLayout(QWidget* Page);

// The task category that stands for "no default category".
extern const char* const NoTodoCategory_Nr;

class TConfigMasterData : public QObject {
    Q_OBJECT
public:
    explicit TConfigMasterData(QWidget* Dialog);
    ~TConfigMasterData() override;

    // Opens the datasets of Page (a sub-page of "Verwaltung" or "Dokumente")
    // when it is shown; every showing opens them again.
    void ShowPage(QWidget* Page);
    // The rights rules of the buttons, the grids and the price column.
    void UpdateControls();
    // Opens the template groups on the group TemplateGroup_nr (the first
    // group when no group has that key) with its templates.
    void OpenTemplates(const QString& TemplateGroup_nr);
    // Stores pending edits of the project-type, template-group, template and
    // task-category grids (OK of the dialog).
    void PostEdits();

    // --- the actions of the pages
    void AddProjecttype();
    void DeleteProjecttype();
    void PrintProjecttypes();
    void EditProjecttypeIcon();
    void AddTemplategroup();
    void DeleteTemplategroup();
    void AddTemplate();
    void DeleteTemplate();
    void MoveTemplate(bool Up);
    void PrintTemplates();
    // The templates of every group, or of the current one, into an exchange
    // file with new keys; false when nothing was written.
    bool ExportTemplates(bool CurrentGroupOnly);
    // Template groups and templates of an exchange file, as copies.
    bool ImportTemplates();
    void AddTextphrase();
    void DeleteTextphrase();
    void AddCategory();
    void DeleteCategory();
    void PrintCategories();
    void EditCategoryColor();
    void SetDefaultCategory();
    void NoDefaultCategory();
    void AddDocumentfolder();
    void DeleteDocumentfolder();

    // The dialog's UpdateControls, run after a change of a grid's current
    // row; empty: only this editor's rules.
    std::function<void()> OnChanged;

    // The datasets, their links and grids.
    std::unique_ptr<TADODataSet> qryProjecttypes, qryTemplategroups, qryTemplates, qryTextphrases,
        qryTodoCategories, qryDocumentfolders;
    TDataSource *dsProjecttypes, *dsTemplategroups, *dsTemplates, *dsTextphrases, *dsTodoCategories,
        *dsDocumentfolders;
    TDBGrid *gridProjecttypes = nullptr, *gridTemplategroups = nullptr, *gridTemplates = nullptr,
            *gridTextphrases = nullptr, *gridTodoCategories = nullptr, *gridDocumentfolders = nullptr;
    QGroupBox* gbTemplates = nullptr;
    QPushButton *btnProjecttypeNew = nullptr, *btnProjecttypeDelete = nullptr, *btnProjecttypePrint = nullptr;
    QPushButton *btnTemplategroupNew = nullptr, *btnTemplategroupDelete = nullptr;
    QPushButton *btnTemplateNew = nullptr, *btnTemplateDelete = nullptr, *btnTemplateUp = nullptr,
                *btnTemplateDown = nullptr, *btnTemplatePrint = nullptr;
    QPushButton *btnTextphraseNew = nullptr, *btnTextphraseDelete = nullptr;
    QPushButton *btnCategoryNew = nullptr, *btnCategoryDelete = nullptr, *btnCategoryPrint = nullptr;
    QPushButton *btnDocumentfolderNew = nullptr, *btnDocumentfolderDelete = nullptr;
    QAction *actExportAll = nullptr, *actExportSelected = nullptr, *actImport = nullptr;
    QAction *actSetDefaultCategory = nullptr, *actNoDefaultCategory = nullptr;
    QMenu *pmTemplategroups = nullptr, *pmCategories = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildProjecttypes(QWidget* Page);
    void BuildTemplates(QWidget* Page);
    void BuildTextphrases(QWidget* Page);
    void BuildCategories(QWidget* Page);
    void BuildDocumentfolders(QWidget* Page);
    void SetHooks();
    void OpenProjecttypes();
    void OpenTemplategroups();
    void OpenTemplateList(const QString& KeepTemplate_nr);
    void OpenTextphrases();
    void OpenCategories();
    void OpenDocumentfolders();
    void TemplategroupChanged();
    void UpdateTemplatesCaption();
    void Changed();
    // Asks, runs the soft delete and re-reads on the row that followed.
    bool SoftDelete(TADODataSet* DataSet, TDataSource* Source, const char* KeyField, const QString& Question,
                    const QString& Heading, const QString& IconName, const QString& SQL,
                    const QVariantList& Params, const std::function<void()>& Reopen);
    bool Append(TDataSource* Source);
    void OpenEditor(TDataSource* Source, TDBGrid* Grid, const QString& Field);
    QString CurrentKey(TADODataSet* DataSet, const char* KeyField) const;
    void RunStoredList(const QString& ReportFile);

    QWidget* FDialog;
    QString FCurrentGroup;
    bool FOpening = false;
};

} // namespace kl
