# What operators and clients other than the program reach: health, metrics, per-client limits, the
# OpenAI-compatible endpoint and the page for browsers.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/answers/home.html HOME_PAGE_HTML)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS answers/home.html)
configure_file(answers/HomePageHtml.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/answers/HomePageHtml.cpp @ONLY)
target_sources(speechd_lib PRIVATE
  base/ClientAddress.cpp
  base/Metrics.cpp
  answers/ApiKeys.cpp
  answers/ClientAnswers.cpp
  answers/ClientShares.cpp
  answers/HomePage.cpp
  answers/JobWatch.cpp
  answers/OpenAiSpeech.cpp
  answers/Readiness.cpp
  answers/WavHeader.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/answers/HomePageHtml.cpp
)
