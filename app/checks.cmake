# The start-up checks run the schema upgrade driver and store a reset administrator password as the
# login library digests it.
target_link_libraries(vey_app PUBLIC vey_backup vey_auth)
