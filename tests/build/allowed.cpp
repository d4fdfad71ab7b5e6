// What each library may name, so that the probes beside this one fail for their include alone.
#include "halvo/app/main_form.h"
#include "halvo/app/rates_grid.h"
#include "halvo/json/json_value.h"
#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/jsontreeview.h"
#include "halvo/net/web_client.h"
#include "halvo/widgets/adv_column_grid.h"
