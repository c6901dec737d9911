#pragma once

#include <wx/string.h>

// What the header fetch learnt about a URL, for DbAccessor::update_table_urls.
struct data_urls
{
    wxString current_url;     // the row to change: the URL as it was queued
    wxString new_current_url; // the URL after redirects (current_url when none)
    wxString parent_url;      // not used by the update
    int link_deeps = 0;       // not used by the update
    wxString page_title;
    bool text_flg = false;
    wxString content_type;
    double file_size = -1;
};
