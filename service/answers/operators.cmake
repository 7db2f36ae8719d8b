# What operators and clients other than the program reach: health, metrics, per-client limits, the
# OpenAI-compatible endpoint and the page for browsers.
target_sources(speechd_lib PRIVATE
  answers/ApiKeys.cpp
  answers/ClientAddress.cpp
  answers/Metrics.cpp
  answers/OpenAiSpeech.cpp
  answers/WavHeader.cpp
)
target_include_directories(speechd_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/answers)
