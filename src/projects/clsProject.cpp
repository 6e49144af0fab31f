#include "projects/clsProject.h"

#include "platform/vb/VbConvert.h"

clsProject::clsProject()
    : m_URLs(std::make_shared<URLCollection>()), m_Engines(std::make_shared<EngineCollection>()),
      m_Keywords(std::make_shared<KeywordCollection>()) {}

void clsProject::setURLs(URLCollectionPtr urls) {
    m_URLs = urls ? std::move(urls) : std::make_shared<URLCollection>();
}

void clsProject::setEngines(EngineCollectionPtr engines) {
    m_Engines = engines ? std::move(engines) : std::make_shared<EngineCollection>();
}

void clsProject::setKeywords(KeywordCollectionPtr keywords) {
    m_Keywords = keywords ? std::move(keywords) : std::make_shared<KeywordCollection>();
}

QString clsProject::RankingDetailReport() const {
    return vb::BoolText(m_RankingDetail);
}

void clsProject::setRankingDetailReport(const QString& text) {
    m_RankingDetail = vb::CBool(text);
}
