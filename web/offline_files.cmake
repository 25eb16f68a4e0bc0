# Writes the page's service worker from TEMPLATE into PAGE: the list of the
# page's FILES (separated by commas) and their version, the first 16 digits
# of a SHA-256 over them.
string(REPLACE "," ";" FILES "${FILES}")
set(hashes "")
foreach(file ${FILES})
  file(SHA256 ${PAGE}/${file} hash)
  string(APPEND hashes "${file} ${hash}\n")
endforeach()
list(JOIN FILES " " names)
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 GROUPSIM_PAGE_VERSION)
set(GROUPSIM_PAGE_FILES "${names}")
configure_file(${TEMPLATE} ${PAGE}/offline_worker.js @ONLY)
