#pragma once

#include "platform/SharedValue.h"

#include <QVariantMap>

// The filter state of the shelf, the reader configuration, the external links
// and the reader versions.
class FilterState
{
public:
    static FilterState &shared();

    // dicFilterInfo and dicExternalLinkInfo are copied on set (values, so always).
    QVariantMap dicFilterInfo() const { return m_dicFilterInfo.get(); }
    void setDicFilterInfo(const QVariantMap &v) { m_dicFilterInfo.set(v); }
    SharedDictionary &dicFilterSelectionInfo() { return m_dicFilterSelectionInfo; }
    SharedStringList &arrFilterSelectionOrder() { return m_arrFilterSelectionOrder; }
    // Category id -> list of chosen values ('Grade 3', 'true', bare codes).
    SharedDictionary &dicFilterForSQLQuery() { return m_dicFilterForSQLQuery; }
    QVariantMap dicReaderConfigParamInfo() const { return m_dicReaderConfigParamInfo.get(); }
    void setDicReaderConfigParamInfo(const QVariantMap &v) { m_dicReaderConfigParamInfo.set(v); }
    QVariantMap dicExternalLinkInfo() const { return m_dicExternalLinkInfo.get(); }
    void setDicExternalLinkInfo(const QVariantMap &v) { m_dicExternalLinkInfo.set(v); }
    SharedDictionary &dicReaderVersion() { return m_dicReaderVersion; }

private:
    SharedValue<QVariantMap> m_dicFilterInfo, m_dicReaderConfigParamInfo, m_dicExternalLinkInfo;
    SharedDictionary m_dicFilterSelectionInfo, m_dicFilterForSQLQuery, m_dicReaderVersion;
    SharedStringList m_arrFilterSelectionOrder;
};
