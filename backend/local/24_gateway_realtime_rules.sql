-- The channel rule of each table, found from its policies when the schema
-- changes rather than on every check: deparsing the policies and planning the
-- row's look-up cost far more than the join that answers the subscribers.
-- What depends on roles (whom a policy binds, the owner's members, bypassing
-- row security, the rights on the key) changes without DDL and is tested on
-- every check.
create table if not exists realtime.channel_rules (
    relid oid not null,
    channel_column name not null,
    -- Of the select policy "app.channel_visible(<channel_column>)".
    rule_roles oid[] not null,
    -- Of the table's other select policies, all together.
    other_roles oid[] not null,
    key_columns int2[] not null,
    -- Reads the stored row's channel by its key's values in $1 (jsonb).
    channel_of text not null
);
create index if not exists channel_rules_relid_idx on realtime.channel_rules (relid);
revoke all on realtime.channel_rules from public, anon, authenticated, service_role;

-- As its owner: any role's DDL runs it.
create or replace function realtime.refresh_channel_rules() returns void
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
    -- One at a time, each reading the schema as the one before left it.
    lock table realtime.channel_rules in exclusive mode;
    delete from realtime.channel_rules;
    insert into realtime.channel_rules (relid, channel_column, rule_roles, other_roles, key_columns, channel_of)
    select p.polrelid, a.attname, p.polroles,
           coalesce((select array_agg(r) from pg_policy o cross join unnest(o.polroles) as r
                      where o.polrelid = p.polrelid and o.polcmd in ('r', '*') and o.oid <> p.oid), '{}'),
           k.columns, format('select t.%I from %s t where %s', a.attname, p.polrelid::regclass, k.match)
      from pg_policy p
     cross join lateral regexp_match(pg_get_expr(p.polqual, p.polrelid),
                                     '^app\.channel_visible\(([a-z_][a-z0-9_]*)\)$') as m
      join pg_attribute a on a.attrelid = p.polrelid and a.attname = m[1] and a.atttypid = 'uuid'::regtype
                         and not a.attisdropped
     cross join lateral (
         select array_agg(ka.attnum order by ka.attnum) as columns,
                string_agg(format('t.%1$I = ($1 ->> %1$L)::%2$s', ka.attname,
                                  format_type(ka.atttypid, ka.atttypmod)), ' and ' order by ka.attnum) as match
           from pg_index i
           join pg_attribute ka on ka.attrelid = i.indrelid and ka.attnum = any (i.indkey)
          where i.indrelid = p.polrelid and i.indisprimary) k
     where p.polcmd in ('r', '*') and k.columns is not null
       and exists (select 1 from pg_policy q
                    where q.polrelid = p.polrelid and q.polcmd in ('r', '*') and q.polpermissive);
end
$$;
revoke all on function realtime.refresh_channel_rules() from public;

create or replace function realtime.on_schema_change() returns event_trigger
language plpgsql as $$
begin
    perform realtime.refresh_channel_rules();
end
$$;

drop event trigger if exists realtime_channel_rules;
create event trigger realtime_channel_rules on ddl_command_end
    execute function realtime.on_schema_change();
select realtime.refresh_channel_rules();

-- The rule of `p_table` when it binds signed-in users under
-- "app.channel_visible(<column>)" alone: one select policy applies to them,
-- row security is on, and they neither own the table nor bypass it.
create or replace function realtime.channel_rule_of(p_table regclass)
returns realtime.channel_rules
language plpgsql stable set search_path = pg_catalog, pg_temp set plan_cache_mode = force_generic_plan as $$
declare
    rule realtime.channel_rules;
begin
    select r.* into rule
      from realtime.channel_rules r
      join pg_class c on c.oid = r.relid
     where r.relid = p_table and c.relrowsecurity
       -- A policy for public (role 0) binds everyone.
       and exists (select 1 from unnest(r.rule_roles) as o
                    where case when o = 0 then true else pg_has_role('authenticated', o, 'usage') end)
       and not exists (select 1 from unnest(r.other_roles) as o
                        where case when o = 0 then true else pg_has_role('authenticated', o, 'usage') end)
       and not pg_has_role('authenticated', c.relowner, 'member')
       and not exists (select 1 from pg_roles o where o.rolname = 'authenticated' and o.rolbypassrls)
     limit 1;
    return rule;
end
$$;
revoke all on function realtime.channel_rule_of(regclass) from public;

create or replace function realtime.channel_policy_column(p_table regclass)
returns name
language sql stable set search_path = pg_catalog, pg_temp as $$
    select (realtime.channel_rule_of(p_table)).channel_column;
$$;
revoke all on function realtime.channel_policy_column(regclass) from public;

-- The row's look-up is prepared once per session and its plan kept, as the
-- probes are; so is the join's, whose plan serves any channel and subscribers.
create or replace function realtime.channel_visible_to(p_table regclass, p_key jsonb, p_subs text[])
returns boolean[]
language plpgsql set search_path = pg_catalog, pg_temp set plan_cache_mode = force_generic_plan as $$
declare
    rule realtime.channel_rules := realtime.channel_rule_of(p_table);
    prepared_name text;
    channel uuid;
    stored bigint;
    auth_ids uuid[];
begin
    if rule.relid is null
       or exists (select 1 from unnest(rule.key_columns) as k
                   where not has_column_privilege('authenticated', p_table, k, 'select')) then
        return null;
    end if;
    prepared_name := 'realtime_channel_' || md5(rule.channel_of);
    if not exists (select 1 from pg_prepared_statements p where p.name = prepared_name) then
        execute format('prepare %I (jsonb) as %s', prepared_name, rule.channel_of);
    end if;
    execute format('execute %I(%L)', prepared_name, p_key) into channel;
    get diagnostics stored = row_count;
    if stored = 0 then
        return array_fill(false, array[coalesce(cardinality(p_subs), 0)]); -- gone: nobody reads it
    end if;
    -- As signed_in_of reads them: one try for all, try_uuid's subtransaction only when one fails.
    begin
        auth_ids := array(select nullif(sub, '') from unnest(p_subs) with ordinality as t(sub, ord) order by ord)::uuid[];
    exception when invalid_text_representation then
        auth_ids := array(select app.try_uuid(nullif(sub, '')) from unnest(p_subs) with ordinality as t(sub, ord)
                           order by ord);
    end;
    return app.channel_viewers(channel, auth_ids);
end
$$;
revoke all on function realtime.channel_visible_to(regclass, jsonb, text[]) from public;
