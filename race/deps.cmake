target_link_libraries(race PUBLIC OpenSSL::Crypto)
