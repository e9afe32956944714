#include "platform/hostlib/Pesquisar.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/hostlib/HostServices.h"

namespace hlv {

bool Pesquisar(TDataSource& source, const std::string& title, bool showEmpty, bool restoreOnCancel) {
    TDataSet* set = source.DataSet();
    if (!showEmpty && (!set || set->IsEmpty())) return false;
    const int before = set && set->Active() ? set->RecNo() : 0;
    if (HostServices().PickRow(source, title)) return true;
    if (restoreOnCancel && before > 0 && set->Active() && before <= set->RecordCount() && set->RecNo() != before)
        set->SetRecNo(before);
    return false;
}

}  // namespace hlv
