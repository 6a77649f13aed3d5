-- A captured change travels in its notification as "<id> <json>" when that
-- fits under the 8000-byte limit, so the gateway can check it without reading
-- the outbox first. Larger changes still notify their id alone and are read
-- back from the outbox, which also serves replays after a gap.

create or replace function realtime.capture() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp set timezone = 'UTC' as $$
declare
    change_id bigint;
    stamp timestamptz;
    new_row jsonb := case when tg_op <> 'DELETE' then to_jsonb(new) end;
    old_row jsonb := case when tg_op <> 'INSERT' then to_jsonb(old) end;
    carried text;
begin
    insert into realtime.outbox (schema_name, table_name, type, record, old_record)
    values (tg_table_schema, tg_table_name, tg_op, new_row, old_row)
    returning id, commit_timestamp into change_id, stamp;
    carried := change_id::text || ' ' || jsonb_build_object(
        'schema', tg_table_schema, 'table', tg_table_name, 'type', tg_op,
        'record', new_row, 'old_record', old_row,
        'commit_timestamp', to_char(stamp, 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'))::text;
    if octet_length(carried) < 8000 then
        perform pg_notify('realtime_outbox', carried);
    else
        perform pg_notify('realtime_outbox', change_id::text);
    end if;
    return null;
end
$$;
